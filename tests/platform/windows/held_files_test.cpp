// Files held for a moment by another program (a virus scanner reading a file just written): the
// rule that makes an operation try again, and the file operations that wait, seen with the share
// probe holding a file from a second process.
#include "platform/files.hpp"
#include "platform/file_handle.hpp"
#include "platform/output_file.hpp"
#include "platform/windows/held_files.hpp"
#include "share_probe.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace torvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(WindowsHeldFiles, AnOperationIsTriedAgainOnlyWhileItMeetsAHeldFile)
{
    struct Case {
        const char* label;
        std::vector<DWORD> results; // of the attempts in turn; the last one repeats
        DWORD expected;
        std::size_t attempts; // 0: more than one, until the patience ends
    };
    const Case cases[] = {
        {"done at once", {ERROR_SUCCESS}, ERROR_SUCCESS, 1},
        {"a sharing violation, then done", {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, ERROR_SUCCESS}, ERROR_SUCCESS, 3},
        {"a lock violation, then done", {ERROR_LOCK_VIOLATION, ERROR_SUCCESS}, ERROR_SUCCESS, 2},
        {"access denied, then done", {ERROR_ACCESS_DENIED, ERROR_SUCCESS}, ERROR_SUCCESS, 2},
        {"held, then another error", {ERROR_SHARING_VIOLATION, ERROR_DISK_FULL, ERROR_SUCCESS}, ERROR_DISK_FULL, 2},
        {"a missing file", {ERROR_FILE_NOT_FOUND, ERROR_SUCCESS}, ERROR_FILE_NOT_FOUND, 1},
        {"a folder not empty", {ERROR_DIR_NOT_EMPTY, ERROR_SUCCESS}, ERROR_DIR_NOT_EMPTY, 1},
        {"a full disk", {ERROR_DISK_FULL, ERROR_SUCCESS}, ERROR_DISK_FULL, 1},
        {"held for good", {ERROR_SHARING_VIOLATION}, ERROR_SHARING_VIOLATION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t attempts = 0;
        const auto start = std::chrono::steady_clock::now();
        const DWORD result = retry_while_held([&] { return c.results[std::min(attempts++, c.results.size() - 1)]; });
        EXPECT_EQ(result, c.expected);
        if (c.attempts != 0) {
            EXPECT_EQ(attempts, c.attempts);
        } else {
            // A file held for good is tried again until the patience ends, a few times, not busily.
            EXPECT_GE(std::chrono::steady_clock::now() - start, held_file_patience);
            EXPECT_GT(attempts, 2u);
            EXPECT_LT(attempts, 50u);
        }
    }
}

// Each operation on a file that the probe holds, sharing reading only.
TEST(WindowsHeldFiles, AFileHeldForAMomentIsRenamedDeletedAndReplacedOnceLetGo)
{
    struct Operation {
        const char* label;
        std::function<Status(const fs::path& held, const test::TempDir& dir)> run;
        const char* content_after; // of the held file's name once the operation succeeded; null: gone
        DWORD held_error;          // what the system says while the file is held
    };
    const Operation operations[] = {
        {"a replacing rename onto it",
         [](const fs::path& held, const test::TempDir& dir) { return replace_rename(dir.write("new.tmp-1", "new"), held); },
         "new", ERROR_ACCESS_DENIED},
        {"its rename away",
         [](const fs::path& held, const test::TempDir& dir) { return replace_rename(held, dir.path() / "published"); },
         nullptr, ERROR_SHARING_VIOLATION},
        {"its deletion", [](const fs::path& held, const test::TempDir&) { return remove_file(held); }, nullptr,
         ERROR_SHARING_VIOLATION},
        {"a new file in its place",
         [](const fs::path& held, const test::TempDir&) -> Status {
             OutputFile file = TRY(OutputFile::create(held, ExistingFile::Replace));
             TRY(file.write("new"));
             return file.close();
         },
         "new", ERROR_SHARING_VIOLATION},
        {"its flush", [](const fs::path& held, const test::TempDir&) { return sync_file_system_of(held); }, "downloaded",
         ERROR_SHARING_VIOLATION},
    };
    struct Hold {
        std::chrono::milliseconds time;
        bool succeeds;
    };
    for (const Hold hold : {Hold {500ms, true}, Hold {10s, false}}) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.label) + (hold.succeeds ? ", held for a moment" : ", held for good"));
            test::TempDir dir;
            const fs::path held = dir.write("asset.pmk", "downloaded");
            test::ProbeHoldingFile holder(held, hold.time);
            ASSERT_TRUE(holder.holding());

            Status result = operation.run(held, dir);
            if (hold.succeeds) {
                EXPECT_TRUE(result) << result.error();
                if (!result)
                    continue;
                if (operation.content_after)
                    EXPECT_EQ(read_file(held, document_read_limit).value_or(""), operation.content_after);
                else
                    EXPECT_EQ(file_info(held, FollowLinks::No)->kind, FileKind::Missing);
            } else {
                // The text of a file that could not wait, unchanged.
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error(), os_error_text(static_cast<int>(operation.held_error)));
                EXPECT_EQ(read_file(held, document_read_limit).value_or(""), "downloaded");
            }
        }
    }
}

// The in-use test of a release's executable answers at once: a running game is not a moment.
TEST(WindowsHeldFiles, AFileInUseIsReportedAtOnce)
{
    test::TempDir dir;
    const fs::path executable = dir.write("Main.exe", "MZ");
    test::ProbeHoldingFile holder(executable, 10s);
    ASSERT_TRUE(holder.holding());
    const auto start = std::chrono::steady_clock::now();
    Status removed = remove_file_unless_in_use(executable);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), os_error_text(ERROR_SHARING_VIOLATION));
    EXPECT_LT(std::chrono::steady_clock::now() - start, held_file_patience);
}

} // namespace
} // namespace torvane::platform
