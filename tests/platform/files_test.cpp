/*
 * Checks the platform layer's file functions against a real temporary folder: system error texts,
 * file_info kinds, sizes and times, file identity through same_file and file_name_key, hard links,
 * plain and atomic whole-file writes, replacing renames and removals, folder creation and the
 * running program's own path. Each test makes its own test::TempDir, so tests share no state and
 * leave nothing behind. Expected system texts come from test::system_error_texts, and
 * test::posix_file_system picks the expectation where Linux and Windows differ, so one set of
 * assertions serves both.
 */
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/path_text.hpp"
#include "support/system_error_texts.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <future>
#include <vector>

namespace torvane::platform {
namespace {

TEST(OsErrorText, ErrorCodesAreReadInTheirOwnDomain)
{
    // c_library_error_text takes an errno value and appends " (os error N)" to its message.
    EXPECT_EQ(c_library_error_text(EACCES), "Permission denied (os error 13)");
    // std::errc values are errno numbers, so the generic category's permission_denied reads
    // exactly as EACCES does above.
    EXPECT_EQ(error_code_text(std::make_error_code(std::errc::permission_denied)), "Permission denied (os error 13)");
    // Code 2 of the system's own domain: ENOENT on Linux, ERROR_FILE_NOT_FOUND on Windows.
    EXPECT_EQ(error_code_text(std::error_code(ENOENT, std::system_category())), test::system_error_texts().missing_file);
    // Another category's code is no system code: its own message.
    const std::error_code future = std::make_error_code(std::future_errc::no_state);
    // The suffix carries the code's own number, not the number of any system error that shares its
    // value.
    EXPECT_EQ(error_code_text(future), future.message() + " (os error " + std::to_string(future.value()) + ")");
}

TEST(FileInfo, ModificationTimeIsInTicksSinceYearOne)
{
    test::TempDir dir;
    auto file = dir.write("a", "x");
    auto info = file_info(file, FollowLinks::No);
    ASSERT_TRUE(info);
    // Ticks here are tenths of a microsecond: 10,000,000 a second.
    std::int64_t now = system_time_ticks();
    // Being above unix_epoch_ticks shows the count starts well before 1970, not at the Unix epoch.
    EXPECT_GT(info->modified_ticks, unix_epoch_ticks);
    EXPECT_LE(info->modified_ticks, now);
    // 600 seconds × 10,000,000 = 6,000,000,000 ticks, so a time older than ten minutes fails.
    EXPECT_GT(info->modified_ticks, now - 600LL * 10000000); // within ten minutes
}

TEST(FileInfo, MetadataOfFilesFoldersAndMissingPaths)
{
    test::TempDir dir;
    fs::path file = dir.write("Main.exe", "12345");
    auto info = file_info(file, FollowLinks::No);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->kind, FileKind::Regular);
    EXPECT_EQ(info->size, 5u);
    EXPECT_EQ(info->link_count, 1u);
    EXPECT_FALSE(info->read_only);
    // Written just now: the modification time is within a minute of the clock's.
    std::int64_t now = ticks_from_unix(std::time(nullptr), 0);
    EXPECT_LT(std::abs(info->modified_ticks - now), 60LL * 10000000) << info->modified_ticks;

    // The flag is read back with links followed, which for a plain file must agree with the
    // unfollowed read.
    ASSERT_TRUE(set_read_only(file, true));
    EXPECT_TRUE(file_info(file, FollowLinks::Yes)->read_only);
    ASSERT_TRUE(set_read_only(file, false));
    EXPECT_FALSE(file_info(file, FollowLinks::Yes)->read_only);

    EXPECT_EQ(file_info(dir.path(), FollowLinks::No)->kind, FileKind::Directory);
    // A missing name, a name under a missing folder, and a name under a regular file all count as
    // Missing, returned as success rather than as an error.
    for (const fs::path& missing : {dir.path() / "missing", dir.path() / "missing" / "below", file / "below"}) {
        auto none = file_info(missing, FollowLinks::No);
        ASSERT_TRUE(none) << missing << ": " << none.error();
        EXPECT_EQ(none->kind, FileKind::Missing) << missing;
    }
}

// Names that differ only in letter case are two files on Linux and one on Windows.
TEST(SameFile, ComparesIdentityNotNames)
{
    // False only on POSIX systems, where letter case makes two distinct names.
    const bool one_name_for_both_cases = !test::posix_file_system();
    test::TempDir dir;
    auto launcher = dir.write("launcher", "a");
    // Where case is folded, this write lands in the same file as "launcher" instead of making a
    // second one.
    dir.write("Launcher", "a");
    std::filesystem::create_hard_link(launcher, dir.path() / "hard");
    std::filesystem::create_directory(dir.path() / "pasta");
    struct Case {
        std::filesystem::path other;
        bool same;
    };
    // Dot and dot-dot segments and a hard link all resolve to the same file, while the other-case
    // name matches only where the file system folds case.
    const Case cases[] = {
        {launcher, true},
        {dir.path() / "." / "launcher", true},
        {dir.path() / "hard", true},
        {dir.path() / "pasta" / ".." / "launcher", true},
        {dir.path() / "Launcher", one_name_for_both_cases},
        {dir.path() / "missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_file(c.other, launcher), c.same) << c.other;
    // A missing path is never the same file as anything, not even an identical missing path:
    // identity needs an existing file.
    EXPECT_FALSE(same_file(dir.path() / "missing", dir.path() / "missing"));
}

TEST(SameFile, HardLinksShareOneIdentityAndCount)
{
    test::TempDir dir;
    fs::path file = dir.write("a.dll", "shared bytes");
    fs::path link = dir.path() / "b.dll";
    fs::create_hard_link(file, link);
    // The hard link raises the count to 2, and removing it below brings it back to 1.
    EXPECT_EQ(file_info(file, FollowLinks::No)->link_count, 2u);
    EXPECT_TRUE(same_file(file, link));
    // Equal contents in a separate file do not make the same file.
    fs::path other = dir.write("c.dll", "shared bytes");
    EXPECT_FALSE(same_file(file, other));
    EXPECT_FALSE(same_file(file, dir.path() / "missing"));
    ASSERT_TRUE(remove_file(link));
    EXPECT_EQ(file_info(file, FollowLinks::No)->link_count, 1u);
}

TEST(HardLinks, ASecondNameLeadsToTheFileAndNeverReplacesWhatIsThere)
{
    test::TempDir dir;
    fs::path file = dir.write("Assets/a.pmk", "asset bytes");
    fs::path link = dir.path() / "Assets" / "b.pmk";
    ASSERT_TRUE(make_hard_link(file, link));
    EXPECT_TRUE(same_file(file, link));
    EXPECT_EQ(file_info(file, FollowLinks::No)->link_count, 2u);
    EXPECT_EQ(dir.read("Assets/b.pmk"), "asset bytes");

    fs::path taken = dir.write("Assets/c.pmk", "kept");
    // An existing name is never overwritten; the link fails and the old bytes stay.
    EXPECT_FALSE(make_hard_link(file, taken));
    EXPECT_EQ(dir.read("Assets/c.pmk"), "kept");

    auto missing = make_hard_link(dir.path() / "Assets" / "missing.pmk", dir.path() / "Assets" / "d.pmk");
    ASSERT_FALSE(missing);
    // A missing source fails with the system's missing-file text and creates nothing at the new
    // name.
    EXPECT_EQ(missing.error(), test::system_error_texts().missing_file);
    EXPECT_EQ(file_info(dir.path() / "Assets" / "d.pmk", FollowLinks::No)->kind, FileKind::Missing);
}

// Linux names are bytes: names that differ in letter case are two files, and two keys. Windows
// takes them for one name; the key says the same.
TEST(FileNameKey, EqualOnlyWhereTheFileSystemSeesOneName)
{
    const bool one_name_for_both_cases = !test::posix_file_system();
    test::TempDir dir;
    auto lower = dir.write("a.bin.part", "a");
    auto upper = dir.path() / "A.BIN.PART";
    // On Linux a real second file is made, so same_file compares two existing files; elsewhere the
    // upper-case name already is the first file.
    if (!one_name_for_both_cases)
        dir.write("A.BIN.PART", "b");
    EXPECT_EQ(same_file(lower, upper), one_name_for_both_cases);
    EXPECT_EQ(file_name_key(lower) == file_name_key(upper), one_name_for_both_cases);
    EXPECT_EQ(file_name_key(lower), file_name_key(dir.path() / "a.bin.part"));
    // A backslash and a non-ASCII letter in another case give the same key only where the file
    // system sees one name, so the key folds more than ASCII case there.
    EXPECT_EQ(file_name_key(dir.path() / utf8_path("Data/é.txt")) == file_name_key(dir.path() / utf8_path("DATA\\É.TXT")),
              one_name_for_both_cases);
    // Keys cover the whole name: a shorter name or an inserted segment gives a different key,
    // never a prefix match.
    EXPECT_NE(file_name_key(lower), file_name_key(dir.path() / "a.bin"));
    EXPECT_NE(file_name_key(lower), file_name_key(dir.path() / "a.bin.1.part"));
}

TEST(WholeFiles, WriteFileNeverWritesThroughALinkAtItsName)
{
    std::vector<bool> hard_links = {true};
    // Symbolic links are tried only where the helper says any user may make them; hard links are
    // always tried.
    if (test::symbolic_links_for_anyone())
        hard_links.push_back(false);
    for (bool hard : hard_links) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        test::TempDir dir;
        auto outside = dir.write("outside", "kept");
        if (hard)
            std::filesystem::create_hard_link(outside, dir.path() / "report.txt");
        else
            std::filesystem::create_symlink(outside, dir.path() / "report.txt");
        ASSERT_TRUE(write_file(dir.path() / "report.txt", "novo"));
        EXPECT_EQ(dir.read("report.txt"), "novo");
        // The name now holds a plain file of its own rather than the link, and the file the link
        // led to still reads "kept".
        EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "report.txt"));
        EXPECT_EQ(dir.read("outside"), "kept");
    }
}

TEST(WholeFiles, WriteReadAndReplace)
{
    test::TempDir dir;
    auto path = dir.path() / "doc.txt";
    // The explicit length of 3 keeps the embedded NUL byte, so a write or read that stopped at a
    // C-string end would fail here.
    ASSERT_TRUE(write_file(path, std::string("a\0b", 3)));
    EXPECT_EQ(*read_file(path, document_read_limit), std::string("a\0b", 3));

    ASSERT_TRUE(write_file_atomic(path, "novo"));
    EXPECT_EQ(*read_file(path, document_read_limit), "novo");
    // Only doc.txt remains, so the atomic write renamed its temporary into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left

    auto other = dir.write("other", "outro");
    // replace_rename moves the source over an existing target; the source name is gone afterwards.
    ASSERT_TRUE(replace_rename(other, path));
    EXPECT_EQ(*read_file(path, document_read_limit), "outro");
    EXPECT_FALSE(std::filesystem::exists(other));

    auto failed = read_file(dir.path() / "missing", document_read_limit);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), test::system_error_texts().missing_file);
}

TEST(WholeFiles, ReadFileJoinsThePiecesOfALargeFileAndRefusesAFolder)
{
    test::TempDir dir;
    // Longer than one read, so the pieces must join up.
    std::string large(200'000, 'x');
    // Distinct first and last bytes reveal a piece dropped or repeated at either end of the joined
    // read.
    large[0] = 'a';
    large[large.size() - 1] = 'z';
    auto path = dir.write("large", large);
    EXPECT_EQ(*read_file(path, document_read_limit), large);

    // Reading a folder fails with the folder-opened text rather than returning empty content.
    EXPECT_EQ(read_file(dir.path(), document_read_limit).error(), test::system_error_texts().folder_opened);
}

TEST(WholeFiles, ReadOnlyBitRoundTrips)
{
    test::TempDir dir;
    auto path = dir.write("ro", "x");
    ASSERT_TRUE(set_read_only(path, true));
    EXPECT_TRUE(file_info(path, FollowLinks::No)->read_only);
    ASSERT_TRUE(set_read_only(path, false));
    EXPECT_FALSE(file_info(path, FollowLinks::No)->read_only);
}

TEST(WholeFiles, ReplacingRenameAndRemovalAlsoOverReadOnlyFiles)
{
    test::TempDir dir;
    fs::path from = dir.write("new.dll", "new");
    fs::path to = dir.write("game.dll", "old");
    ASSERT_TRUE(set_read_only(to, true));
    // A read-only target does not stop the replacing rename.
    Status renamed = replace_rename(from, to);
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(*read_file(to, platform::document_read_limit), "new");
    EXPECT_EQ(file_info(from, FollowLinks::No)->kind, FileKind::Missing);

    ASSERT_TRUE(set_read_only(to, true));
    Status removed = remove_file(to);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(file_info(to, FollowLinks::No)->kind, FileKind::Missing);
    // Removing a missing file, or a name under a missing folder, counts as success.
    EXPECT_TRUE(remove_file(to)) << "a missing file is success";
    EXPECT_TRUE(remove_file(dir.path() / "missing" / "x")) << "a missing folder too";

    // A folder is never a rename target, and a missing source fails too.
    Status onto_folder = replace_rename(dir.write("x", "x"), dir.path());
    EXPECT_FALSE(onto_folder) << "renames replace files only";
    EXPECT_FALSE(replace_rename(dir.path() / "missing", to));
}

TEST(Folders, AreCreatedWithTheirParentsAndAFileInTheWayFails)
{
    test::TempDir dir;
    fs::path deep = dir.path() / "Data" / "Launcher" / "releases";
    ASSERT_TRUE(create_folders(deep));
    EXPECT_EQ(file_info(deep, FollowLinks::No)->kind, FileKind::Directory);
    EXPECT_TRUE(create_folders(deep)) << "an existing folder is success";
    fs::path blocker = dir.write("blocker", "x");
    // A regular file on the path makes creation fail with the file-in-the-way text, not with
    // success or a partial tree.
    Status blocked = create_folders(blocker / "below");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), test::system_error_texts().file_in_the_way);
    EXPECT_TRUE(sync_file(dir.write("synced", "bytes")));
    EXPECT_TRUE(set_executable(dir.path() / "synced"));
    // set_executable reports failure for a missing file rather than creating it.
    EXPECT_FALSE(set_executable(dir.path() / "missing"));
}

TEST(ExecutablePath, IsThisProgram)
{
    fs::path path = executable_path();
    // The running test binary's name, with ".exe" where the file system is not POSIX.
    EXPECT_EQ(path.filename(), fs::path(test::posix_file_system() ? "torvane_platform_tests" : "torvane_platform_tests.exe"));
    EXPECT_EQ(file_info(path, FollowLinks::No)->kind, FileKind::Regular);
}

} // namespace
} // namespace torvane::platform
