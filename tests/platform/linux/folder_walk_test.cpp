// The walk and delete of Linux's own: symbolic links, hard links and FIFOs in a real tree.
#include "platform/files.hpp"
#include "platform/folder_walk.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace torvane::platform {
namespace {

// A tree with every kind of entry a walk meets, and a folder outside it that its links lead to.
class LinkedTree : public testing::Test {
protected:
    // Builds plain files, a nested Data/deep folder, a folder link and a file link into outside, a
    // dangling link, a hard link sharing outside/hard.txt's file, and a FIFO.
    void SetUp() override
    {
        tree = dir.path() / "tree";
        outside = dir.path() / "outside";
        dir.write("outside/kept/secret.txt", "fora");
        dir.write("outside/file.txt", "alvo");
        dir.write("outside/hard.txt", "dois nomes");
        dir.write("tree/a.txt", "a");
        dir.write("tree/Data/x.txt", "x");
        dir.write("tree/Data/deep/y.txt", "y");
        fs::create_directory_symlink(outside / "kept", tree / "folder-link");
        fs::create_symlink(outside / "file.txt", tree / "Data" / "file-link");
        fs::create_symlink(dir.path() / "nowhere", tree / "dangling");
        fs::create_hard_link(outside / "hard.txt", tree / "Data" / "hard.txt");
        // mkfifo returns 0 on success; the pipe is the entry that lists as Other.
        ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    }

    // Any walk or delete that followed a link would change one of these three contents.
    void expect_outside_untouched()
    {
        EXPECT_EQ(dir.read("outside/kept/secret.txt"), "fora");
        EXPECT_EQ(dir.read("outside/file.txt"), "alvo");
        EXPECT_EQ(dir.read("outside/hard.txt"), "dois nomes");
    }

    test::TempDir dir;
    fs::path tree;
    fs::path outside;
};

TEST_F(LinkedTree, TheListingShowsEachEntryAsItselfWithoutFollowing)
{
    const std::map<std::string, FileKind> expected = {
        {"a.txt", FileKind::Regular},          {"Data", FileKind::Directory}, {"folder-link", FileKind::SymbolicLink},
        {"dangling", FileKind::SymbolicLink}, {"pipe", FileKind::Other},
    };
    // Each entry keeps its own kind: a link to a folder and a dangling link both list as
    // SymbolicLink, not as Directory or Missing.
    auto entries = list_folder(tree);
    ASSERT_TRUE(entries) << entries.error();
    std::map<std::string, FileKind> listed;
    for (const FolderEntry& entry : *entries) {
        listed[entry.name.string()] = entry.kind;
        EXPECT_EQ(entry.reparse_tag, 0u) << entry.name;
    }
    EXPECT_EQ(listed, expected);
    // Listing a regular file fails with the ENOTDIR text.
    EXPECT_EQ(list_folder(tree / "a.txt").error(), "Not a directory (os error 20)");
}

TEST_F(LinkedTree, TheWalkGoesDepthFirstAndNeverEntersALink)
{
    // The callback declines this folder, so z.txt must never be visited.
    dir.write("tree/skipped/z.txt", "z");
    std::vector<std::pair<std::string, int>> visited;
    walk_folder(tree, [&](const WalkEntry& walked) {
        // Depth counts from 0 for the tree's own entries, 1 inside Data, 2 inside Data/deep.
        visited.emplace_back(walked.path.lexically_relative(tree).string(), walked.depth);
        // Entering is asked for everywhere, links included, except for one folder.
        return walked.entry.name == "skipped" ? Descend::No : Descend::Yes;
    });
    // Sorted for the full comparison, since listing order is not fixed; the unsorted order is kept
    // for the depth-first check.
    std::vector<std::pair<std::string, int>> sorted = visited;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::pair<std::string, int>> expected = {
        {"Data", 0},           {"Data/deep", 1}, {"Data/deep/y.txt", 2}, {"Data/file-link", 1}, {"Data/hard.txt", 1},
        {"Data/x.txt", 1},     {"a.txt", 0},     {"dangling", 0},        {"folder-link", 0},    {"pipe", 0},
        {"skipped", 0},
    };
    EXPECT_EQ(sorted, expected);
    // Depth first: what lies inside Data comes right after it, before the next entry of the top.
    auto data = std::find(visited.begin(), visited.end(), std::pair<std::string, int>("Data", 0));
    ASSERT_NE(data, visited.end());
    // Data holds five entries in all (deep, deep/y.txt, file-link, hard.txt, x.txt), so data + 1
    // up to data + 6 are exactly those five.
    ASSERT_GE(std::distance(data, visited.end()), 6);
    for (auto inside = data + 1; inside != data + 6; ++inside)
        EXPECT_TRUE(inside->first.starts_with("Data/")) << inside->first;
}

TEST_F(LinkedTree, RemovingTheTreeRemovesLinksAsEntriesAndNothingTheyLeadTo)
{
    dir.write("tree/Data/read-only.txt", "ro");
    // A file with owner_read only must not stop the tree's removal.
    fs::permissions(tree / "Data" / "read-only.txt", fs::perms::owner_read);
    Status removed = remove_tree(tree);
    ASSERT_TRUE(removed) << removed.error();
    // symlink_status so that a leftover link at the tree's name would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    expect_outside_untouched();
    // The count drops from 2 to 1: the tree's name was unlinked and the file survives under its
    // outside name.
    EXPECT_EQ(fs::hard_link_count(outside / "hard.txt"), 1u) << "only the tree's name of the file went";

    EXPECT_TRUE(remove_tree(tree)) << "a missing path is success";
}

TEST_F(LinkedTree, ALinkGivenAsTheTreeIsRemovedAlone)
{
    const fs::path link = dir.path() / "link-to-outside";
    fs::create_directory_symlink(outside, link);
    // A folder link given as the root is removed as a link; nothing inside outside goes.
    ASSERT_TRUE(remove_tree(link));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    expect_outside_untouched();
    ASSERT_TRUE(remove_tree(tree / "a.txt")) << "a file alone";
    EXPECT_FALSE(fs::exists(tree / "a.txt"));
}

} // namespace
} // namespace torvane::platform
