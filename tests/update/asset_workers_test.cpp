/*
 * Tests the update's asset pass. file_matches_entry decides whether a file on disk already is a
 * release entry, and run_asset_workers, driven through an AssetTaskContext that the fixture
 * builds, decides per entry whether to link, copy or keep a file or flag it for download. The
 * tests read needs_download, processed and first_error afterwards. Cases cover content and link
 * checks, reparse tags, hard links and copies across volumes, the player's data files, a
 * same-release check, a path through a symbolic link and cancellation. A last test covers
 * index_by_lower_path.
 */
#include "update/asset_workers.hpp"

#include "platform/files.hpp"
#include "recording_sink.hpp"
#include "support/tagged_folders.hpp"
#include "support/temp_dir.hpp"
#include "update/digest.hpp"
#include "update/path_safety.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace torvane {
namespace {

namespace fs = std::filesystem;

ReleaseEntry entry_for(std::string path, const std::string& content)
{
    // Size, path and lower-case hex SHA-256 of the content, so a file holding exactly `content`
    // matches.
    return ReleaseEntry {content.size(), std::move(path), hex_lower(sha256_bytes(content))};
}

std::uint64_t inode_of(const fs::path& path)
{
    // lstat reads a link's own inode. A missing file gives 0, so two missing files compare equal.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(FileMatchesEntry, OnlyARegularFileWithTheEntrysContent)
{
    test::TempDir dir;
    const std::string content = "conteúdo do arquivo";
    ReleaseEntry entry = entry_for("a.bin", content);
    dir.write("right", content);
    dir.write("longer", content + "!");
    std::string same_size = content;
    // Flipping the lowest bit of the first byte keeps the length but changes the hash, so a check
    // by size alone would pass it.
    same_size[0] ^= 1;
    dir.write("same size, other bytes", same_size);
    // The link points at a matching file, yet it is expected to fail: the entry must be a regular
    // file itself.
    fs::create_symlink(dir.path() / "right", dir.path() / "link to right");
    fs::create_directory(dir.path() / "folder");

    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"right", true},
        {"longer", false},
        {"same size, other bytes", false},
        {"link to right", false},
        {"folder", false},
        {"missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_matches_entry(dir.path() / c.name, entry), c.expected) << c.name;
}

// A file kept by OneDrive or deduplicated is the file it appears to be, checked by its content; a
// symbolic link of Windows never is.
TEST(FileMatchesEntry, AReparsePointThatIsNoLinkIsCheckedLikeAnyFile)
{
    test::TempDir dir;
    const std::string content = "conteúdo do arquivo";
    ReleaseEntry entry = entry_for("a.bin", content);
    std::string other = content;
    other[0] ^= 1;
    struct Case {
        const char* name;
        std::string content;
        std::uint32_t tag;
        bool as_link;
        bool expected;
    };
    const Case cases[] = {
        {"cloud file", content, test::cloud_tag, false, true},
        {"deduplicated file", content, test::dedup_tag, false, true},
        {"cloud file, other bytes", other, test::cloud_tag, false, false},
        {"symbolic link", content, test::symlink_tag, true, false},
    };
    for (const Case& c : cases) {
        // A fresh TaggedFolders per case, so no tag carries over from an earlier case.
        test::TaggedFolders system;
        const fs::path path = dir.write(c.name, c.content);
        if (c.as_link)
            system.link(path, c.tag);
        else
            system.tag(path, c.tag);
        // The fake is passed in, so the tags come from it.
        EXPECT_EQ(file_matches_entry(path, entry, system), c.expected) << c.name;
    }
}

class AssetWorkersTest : public ::testing::Test {
protected:
    // Runs the pool over the entries with the release folder "Versions/new" below the game folder.
    void run(std::vector<ReleaseEntry> entries, bool same_release = false)
    {
        // The pointers are rebuilt after entries_ is replaced, since pointers into the old vector
        // would dangle.
        entries_ = std::move(entries);
        pointers_.clear();
        for (const ReleaseEntry& entry : entries_)
            pointers_.push_back(&entry);
        // Tests fill installed_list_ before calling run.
        installed_map_ = index_by_lower_path(installed_list_);
        // Kept in a member so that flag() and the tests can read the results after the run. With
        // same_release, both folders are the installed one.
        context_.reset(new AssetTaskContext {
            .entries = pointers_,
            .release_folder = same_release ? installed_ : release_,
            .game_folder = game_.path(),
            .installed_folder = installed_,
            .same_release = same_release,
            .installed_map = installed_map_,
            .cancel_flag = cancel_,
            .sink = sink_,
        });
        run_asset_workers(*context_);
    }

    // at() is bounds-checked, so a flag past the entries throws instead of reading past the end.
    std::uint8_t flag(std::size_t i) const { return context_->needs_download.at(i); }

    test::TempDir game_;
    // Members start in declaration order, so game_ exists before these paths are derived from it.
    fs::path installed_ = game_.path() / "Versions" / "old";
    fs::path release_ = game_.path() / "Versions" / "new";
    std::vector<ReleaseEntry> installed_list_;
    ReleaseEntryIndex installed_map_;
    std::vector<ReleaseEntry> entries_;
    std::vector<const ReleaseEntry*> pointers_;
    std::atomic<bool> cancel_ = false;
    test::RecordingSink sink_;
    std::unique_ptr<AssetTaskContext> context_;
};

TEST_F(AssetWorkersTest, ReusesKeepsOrMarksEachEntry)
{
    const std::string blob = "asset blob, unchanged";
    const std::string changed = "FONT of the new release";
    game_.write("Versions/old/Assets/blob.pmk", blob);
    game_.write("Versions/old/FONT.ini", "FONT of the old release");
    game_.write("Versions/old/ogg.dll", "ogg, damaged on disk");
    game_.write("Versions/new/icon.ico", "icon already in place");
    game_.write("Versions/old/Data/Macro.txt", "the player's macros");
    game_.write("Versions/new/Data/Custom/config.ini", "edited by the player");
    // The installed list expects "ogg as released", but the disk holds other bytes, so that copy
    // fails its check.
    installed_list_ = {entry_for("Assets/blob.pmk", blob), entry_for("FONT.ini", "FONT of the old release"),
                       entry_for("ogg.dll", "ogg as released"), entry_for("Data/Macro.txt", "the player's macros")};

    run({
        entry_for("Assets/blob.pmk", blob),                  // 0: linked from the installed release
        entry_for("FONT.ini", changed),                      // 1: new content
        entry_for("ogg.dll", "ogg as released"),             // 2: the installed copy fails its check
        entry_for("icon.ico", "icon already in place"),      // 3: already right
        entry_for("Data/Macro.txt", "macros as released"),   // 4: user file copied as the player left it
        entry_for("Data/Custom/config.ini", "as released"),  // 5: user file kept
        entry_for("Data/Resolutions.xml", "<Resolutions/>"), // 6: user file nowhere yet
    });

    ASSERT_FALSE(context_->first_error) << *context_->first_error;
    // Entries 1, 2 and 6 need a download; the others are linked, copied or kept.
    const std::uint8_t expected[] = {0, 1, 1, 0, 0, 0, 1};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(flag(i), expected[i]) << entries_[i].path;
    // Equal inodes mean a hard link, not a copy.
    EXPECT_EQ(inode_of(release_ / "Assets/blob.pmk"), inode_of(installed_ / "Assets/blob.pmk"));
    EXPECT_FALSE(fs::exists(release_ / "ogg.dll")) << "a copy that fails its check never shows under the name";
    EXPECT_EQ(game_.read("Versions/new/Data/Macro.txt"), "the player's macros");
    // Different inodes: the player's file is a copy, so changing one leaves the other as it was.
    EXPECT_NE(inode_of(release_ / "Data/Macro.txt"), inode_of(installed_ / "Data/Macro.txt"));
    EXPECT_EQ(game_.read("Versions/new/Data/Custom/config.ini"), "edited by the player");
    // All 7 entries counted as processed.
    EXPECT_EQ(context_->processed.load(), 7u);
}

TEST_F(AssetWorkersTest, SameReleaseMarksADamagedFileWithoutLookingElsewhere)
{
    game_.write("Versions/old/Main.exe", "MZ damaged");
    game_.write("Versions/other/Main.exe", "MZ right");
    installed_list_ = {entry_for("Main.exe", "MZ right")};
    // The release folder is Versions/old, so the damaged Main.exe is flagged and left as it is;
    // the right copy in Versions/other is not used.
    run({entry_for("Main.exe", "MZ right")}, /*same_release=*/true);
    ASSERT_FALSE(context_->first_error);
    EXPECT_EQ(flag(0), 1);
    EXPECT_EQ(game_.read("Versions/old/Main.exe"), "MZ damaged");
}

TEST_F(AssetWorkersTest, FileOnAnotherVolumeIsCopied)
{
    // A folder of the shared-memory file system is another volume for a hard link.
    std::error_code error;
    // /dev/shm is usually its own file system; the test is skipped when it shares a device with
    // the game folder.
    fs::path other_volume = fs::path("/dev/shm") / ("torvane-assets-" + std::to_string(::getpid()));
    fs::create_directories(other_volume / "Assets", error);
    struct stat game_info {}, other_info {};
    if (error || ::stat(game_.path().c_str(), &game_info) != 0 || ::stat(other_volume.c_str(), &other_info) != 0 ||
        game_info.st_dev == other_info.st_dev) {
        fs::remove_all(other_volume, error);
        GTEST_SKIP() << "no second volume to link across";
    }
    const std::string blob = "asset blob on another volume";
    std::ofstream(other_volume / "Assets/blob.pmk") << blob;
    // With the installed release on another device, a hard link cannot be made, so the file is
    // copied and not flagged.
    installed_ = other_volume;
    installed_list_ = {entry_for("Assets/blob.pmk", blob)};
    run({entry_for("Assets/blob.pmk", blob)});
    // Removed before the assertions so that a failing one leaves nothing behind.
    fs::remove_all(other_volume, error);
    ASSERT_FALSE(context_->first_error);
    EXPECT_EQ(flag(0), 0);
    EXPECT_EQ(game_.read("Versions/new/Assets/blob.pmk"), blob);
}

TEST_F(AssetWorkersTest, PathThroughALinkStopsThePool)
{
    test::TempDir elsewhere;
    fs::create_directories(release_);
    // The release's Data folder is a symbolic link to a folder outside the game folder.
    fs::create_directory_symlink(elsewhere.path(), release_ / "Data");
    std::vector<ReleaseEntry> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back(entry_for("Data/" + std::to_string(i) + ".txt", "x"));
    run(std::move(entries));

    // The exact message is compared, so a change in its wording fails this test.
    EXPECT_EQ(context_->first_error.value_or("(nenhum)"), "a pasta do Torvane não aceita redirecionamentos locais.");
    // Every entry fails, so each worker stops after its first one.
    EXPECT_LE(context_->processed.load(), static_cast<std::uint32_t>(asset_worker_count));
    for (std::size_t i = 0; i < entries_.size(); ++i)
        ASSERT_EQ(flag(i), 0);
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(AssetWorkersTest, CancelStopsEveryWorker)
{
    std::vector<ReleaseEntry> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back(entry_for("Assets/" + std::to_string(i) + ".pmk", "blob " + std::to_string(i)));
    // Set before the run, with 2000 entries, more than there are workers. The test expects each
    // worker to count exactly one entry before it stops, and no error.
    cancel_ = true;
    run(std::move(entries));
    EXPECT_FALSE(context_->first_error);
    EXPECT_EQ(context_->processed.load(), static_cast<std::uint32_t>(asset_worker_count));
}

TEST(IndexByLowerPath, LaterDuplicateWins)
{
    // "Main.exe" and "MAIN.EXE" share the key "main.exe", so the index holds 2 keys. The later
    // entry, size 2, wins, and each entry keeps its path as written.
    std::vector<ReleaseEntry> entries = {{1, "Main.exe", "a"}, {2, "MAIN.EXE", "b"}, {3, "Data/X.txt", "c"}};
    ReleaseEntryIndex index = index_by_lower_path(entries);
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("main.exe")->size, 2u);
    EXPECT_EQ(index.at("data/x.txt")->path, "Data/X.txt");
}

} // namespace
} // namespace torvane
