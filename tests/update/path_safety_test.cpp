/*
 * Tests the path-safety helpers. path_key folds a path into a comparison key, and
 * push_relative_path appends a slash-separated relative path one segment at a time.
 * ensure_inside_base accepts a path only if it lies under the base without passing through a link,
 * and is_windows_redirected_name flags components that Windows treats as devices or trims. The
 * InsideBase fixture builds a fresh temporary tree in which "Torvane" is the base, next to a
 * sibling "TorvaneX" and a folder "elsewhere", so prefix matches and escapes can be told apart.
 * The reparse-point cases pass a test::TaggedFolders object, which reports chosen tags for chosen
 * paths, to the overload of ensure_inside_base that takes one.
 */
#include "support/folder_links.hpp"
#include "support/tagged_folders.hpp"
#include "support/temp_dir.hpp"
#include "update/path_safety.hpp"

#include <gtest/gtest.h>

namespace torvane {
namespace {

namespace fs = std::filesystem;

// These are the exact error texts of ensure_inside_base, one for a path outside the base and one
// for a path that goes through a link; results are compared to them word for word.
constexpr char outside[] = "o arquivo está fora da pasta do Torvane.";
constexpr char redirected[] = "a pasta do Torvane não aceita redirecionamentos locais.";

TEST(PathKey, FoldsSeparatorsCaseAndTrailingSeparators)
{
    if (!test::posix_file_system())
        GTEST_SKIP() << "Linux's file-system rules and error texts";
    struct Case {
        std::string path;
        std::string key;
    };
    // Each '/' becomes '\', one trailing separator is dropped and letters are lower-cased by
    // Unicode rules, but "." and ".." segments and doubled separators stay, so the key is not a
    // normalized path; "/" alone folds to the empty string.
    const Case cases[] = {
        {"/Jogos/Torvane/Data/", "\\jogos\\torvane\\data"},
        {"\\jogos\\torvane\\data", "\\jogos\\torvane\\data"},
        {"C:/Jogos//Torvane", "c:\\jogos\\\\torvane"}, // nothing but the separator itself is changed
        {"Versions/./x/../Y", "versions\\.\\x\\..\\y"},
        {"/", ""},
        {"ÁRVORE/Ação/ΣΟΦΙΑ", "árvore\\ação\\σοφια"},
        {"ΟΔΟΣ", "οδος"}, // final sigma
        {"İstanbul", "i\xcc\x87stanbul"}, // dotted capital I lower-cases to two code points
        {"bad\xff\xfe", "bad\xef\xbf\xbd\xef\xbf\xbd"}, // each invalid byte becomes U+FFFD
        {"cut\xe2\x82", "cut\xef\xbf\xbd"}, // a truncated sequence is one U+FFFD
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_key(c.path), c.key) << c.path;
    // Two spellings of one folder that differ in separator, case and trailing separator give equal
    // keys, which is what makes keys comparable.
    EXPECT_EQ(path_key("/Game/Data/Local/"), path_key("\\game\\data\\local"));
}

TEST(PushRelativePath, JoinsSegmentsAndSkipsEmptyOnes)
{
    // The relative text is split on '/' and empty segments from leading, doubled or trailing
    // slashes are dropped; an empty text leaves the base as it is, and a relative base stays
    // relative.
    EXPECT_EQ(push_relative_path("/g", "Data/Custom/config.ini"), fs::path("/g/Data/Custom/config.ini"));
    EXPECT_EQ(push_relative_path("/g", "/Data//Macro.txt/"), fs::path("/g/Data/Macro.txt"));
    EXPECT_EQ(push_relative_path("/g", ""), fs::path("/g"));
    EXPECT_EQ(push_relative_path("rel", "Main.exe"), fs::path("rel/Main.exe"));
}

class InsideBase : public testing::Test {
protected:
    void SetUp() override
    {
        base = dir.path() / "Torvane";
        fs::create_directories(base / "Data" / "Local");
        // "TorvaneX" begins with the base's name, so a plain string-prefix test would wrongly
        // accept paths under it; "elsewhere" is the target of escapes and links.
        fs::create_directories(dir.path() / "TorvaneX");
        fs::create_directories(dir.path() / "elsewhere");
    }
    Status check(const fs::path& path) { return ensure_inside_base(base, path); }
    // Turns a Status into "ok" or its error text, so one EXPECT_EQ covers both outcomes.
    std::string result(const fs::path& path)
    {
        Status status = check(path);
        return status ? std::string("ok") : status.error();
    }
    test::TempDir dir;
    fs::path base;
};

TEST_F(InsideBase, InsideAndOutside)
{
    if (!test::posix_file_system())
        GTEST_SKIP() << "Linux's file-system rules and error texts";
    struct Case {
        fs::path path;
        std::string result;
    };
    // Paths need not exist (novo.txt, Versions/abc), ".." is resolved rather than compared as
    // text, and a relative path is outside an absolute base.
    const Case cases[] = {
        {base, "ok"},
        {base.string() + "/", "ok"},
        {base / "Data", "ok"},
        {base / "Data" / "Local" / "novo.txt", "ok"}, // does not exist yet
        {base / "Versions" / "abc" / "Main.exe", "ok"},
        {dir.path() / "TorvaneX" / "Main.exe", outside}, // the base's name is only a prefix
        {dir.path() / "TorvaneX", outside},
        {dir.path(), outside},
        {dir.path() / "elsewhere" / "Main.exe", outside},
        {base / ".." / "elsewhere" / "Main.exe", outside},
        {base / "Data" / ".." / ".." / "elsewhere", outside},
        {"relative/Main.exe", outside},
        // On this file system a folder whose name differs only in case is another folder.
        {dir.path() / "torvane" / "Main.exe", outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(c.path), c.result) << c.path;
}

// Also under Wine, with a Unix symbolic link, which Win32 sees only as a folder reparse point of
// tag 0 (0x410): it counts like any link.
TEST_F(InsideBase, LinkedDataFolderRedirectsEverythingBelowIt)
{
    // Data is moved away and linked back, so base/Data becomes a folder link: every path at or
    // below it, even a missing Nova/Pasta, is refused, while Main.exe directly in the base is
    // still accepted.
    fs::rename(base / "Data", dir.path() / "elsewhere" / "Data");
    ASSERT_TRUE(test::make_folder_link(dir.path() / "elsewhere" / "Data", base / "Data"));
    for (const fs::path& path : {base / "Data", base / "Data" / "Local", base / "Data" / "Local" / "config.ini",
                                 base / "Data" / "Nova" / "Pasta" / "arquivo.txt"})
        EXPECT_EQ(result(path), redirected) << path;
    EXPECT_EQ(result(base / "Main.exe"), "ok");
}

// Reparse points as a real Windows reports them: only a junction or a symbolic link (a name
// surrogate) redirects; a file or folder kept by OneDrive, deduplicated or compressed is what it
// appears to be.
TEST_F(InsideBase, OnlyLinksRedirectOtherReparsePointsAreWhatTheyAppear)
{
    // Real files make each checked path exist; the cases then mark one path either as a tagged
    // reparse point or as a link, and only links give the redirected error, whatever their tag.
    fs::create_directories(base / "Versions" / "Nuvem" / "Assets");
    dir.write("Torvane/Versions/Nuvem/Assets/blob.pmk", "x");
    dir.write("Torvane/Data/Local/dados.bin", "x");
    dir.write("Torvane/Main.exe", "x");
    struct Case {
        const char* what;
        fs::path reported;
        std::uint32_t tag;
        bool as_link;
        fs::path checked;
        std::string result;
    };
    const fs::path blob = base / "Versions" / "Nuvem" / "Assets" / "blob.pmk";
    const Case cases[] = {
        {"cloud folder", base / "Versions", test::cloud_tag, false, blob, "ok"},
        {"cloud release folder", base / "Versions" / "Nuvem", test::cloud_tag, false, blob, "ok"},
        {"cloud file", blob, test::cloud_tag, false, blob, "ok"},
        {"cloud folder, new file", base / "Data", test::cloud_tag, false, base / "Data" / "novo.txt", "ok"},
        {"deduplicated file", base / "Data" / "Local" / "dados.bin", test::dedup_tag, false,
         base / "Data" / "Local" / "dados.bin", "ok"},
        {"compressed file", base / "Main.exe", test::compressed_tag, false, base / "Main.exe", "ok"},
        {"junction", base / "Data", test::junction_tag, true, base / "Data" / "Local" / "novo.txt", redirected},
        {"folder symbolic link", base / "Data" / "Local", test::symlink_tag, true, base / "Data" / "Local" / "dados.bin",
         redirected},
        {"file symbolic link", base / "Main.exe", test::symlink_tag, true, base / "Main.exe", redirected},
    };
    for (const Case& c : cases) {
        // A fresh TaggedFolders in each round keeps one case's tag from carrying into the next.
        test::TaggedFolders system;
        if (c.as_link)
            system.link(c.reported, c.tag);
        else
            system.tag(c.reported, c.tag);
        Status status = ensure_inside_base(base, c.checked, system);
        EXPECT_EQ(status ? std::string("ok") : status.error(), c.result) << c.what;
    }
}

TEST_F(InsideBase, LinkAsTheLastComponentOrPointingInside)
{
    if (!test::posix_file_system())
        GTEST_SKIP() << "Linux's file-system rules and error texts";
    // The link is the last component and its target does not exist, so the check must look at the
    // link itself, not follow it.
    fs::create_symlink(dir.path() / "elsewhere" / "target", base / "Main.exe");
    EXPECT_EQ(result(base / "Main.exe"), redirected);
    // Even a link that stays inside the base is refused.
    fs::create_directory_symlink(base / "Data", base / "Atalho");
    EXPECT_EQ(result(base / "Atalho" / "x"), redirected);
    // A dangling link is a link too.
    fs::create_symlink(dir.path() / "nothing", base / "Data" / "Local" / "pendente");
    EXPECT_EQ(result(base / "Data" / "Local" / "pendente"), redirected);
}

TEST_F(InsideBase, BaseItselfIsNotTestedForBeingALink)
{
    if (!test::posix_file_system())
        GTEST_SKIP() << "Linux's file-system rules and error texts";
    // Only components below the base are examined: a base reached through link-to-base is
    // accepted.
    fs::create_directory_symlink(base, dir.path() / "link-to-base");
    EXPECT_TRUE(ensure_inside_base(dir.path() / "link-to-base", dir.path() / "link-to-base" / "Data" / "x"));
}

TEST_F(InsideBase, RelativeBaseAndPath)
{
    // Moves the working directory into the temporary folder and restores it in the destructor,
    // even when an expectation fails, so the relative base and path resolve against the same
    // folder.
    struct CurrentFolder {
        explicit CurrentFolder(const fs::path& to) : saved(fs::current_path()) { fs::current_path(to); }
        ~CurrentFolder() { fs::current_path(saved); }
        fs::path saved;
    } in(dir.path());
    EXPECT_TRUE(ensure_inside_base("Torvane", "Torvane/Data/x"));
    // "TorvaneX" only shares the base's name as a prefix, as in the absolute case.
    EXPECT_EQ(ensure_inside_base("Torvane", "TorvaneX/x").error(), outside);
}

TEST(WindowsRedirectedName, DeviceNamesAndNamesEndingInADotOrABlank)
{
    struct Case {
        std::string component;
        bool redirected;
    };
    // CON, PRN, AUX, NUL, and COM or LPT followed by one digit 0 to 9 or by U+00B9, U+00B2 or
    // U+00B3, match in any case and with any extension after a dot, even with a blank before the
    // dot; a name ending in a dot or a blank, "." included, matches too. COM10, a bare COM or LPT,
    // a longer name, COM followed by U+00B4, and the empty component do not match.
    const Case cases[] = {
        {"CON", true},         {"con", true},          {"Nul", true},           {"PRN", true},
        {"AUX", true},         {"nul.txt", true},      {"NUL.tar.gz", true},    {"AUX .txt", true},
        {"COM1", true},        {"com9.log", true},     {"COM1.log", true},      {"LPT1", true},
        {"lpt9", true},        {"COM0", true},         {"LPT0.x", true},        {"COM\u00B9", true},
        {"lpt\u00B3.txt", true}, {"Main.exe.", true}, {"Main.exe ", true},     {"Data.", true},
        {".", true},           {"pasta ", true},
        {"COM10", false},      {"COM", false},         {"LPT", false},          {"COM1a", false},
        {"CONFIG.INI", false}, {"console.txt", false}, {"nul_x.txt", false},    {"xnul", false},
        {"AUXILIAR.txt", false}, {"COM\u00B4", false}, {"Main.exe", false},    {".hidden", false},
        {"a b.txt", false},    {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_windows_redirected_name(c.component), c.redirected) << '"' << c.component << '"';
}

} // namespace
} // namespace torvane
