/*
 * Tests start_detached, executable_kind and open_url on Linux by running small shell scripts that
 * record what they see (working folder, arguments, open descriptors, process ids) into a file the
 * test then reads. Helpers read /proc for the parent, session and zombie state of processes, and
 * test::wait_until polls for the scripts' output because started programs run on their own. PATH
 * is swapped only around the calls that search it and restored right after each.
 */
#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path write_executable(const test::TempDir& dir, const fs::path& relative, std::string_view text)
{
    fs::path path = dir.write(relative, text);
    // owner_all grants read, write and execute to the owner only, which is enough for exec to run
    // the script.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

std::vector<std::string> lines_of(const fs::path& file)
{
    std::vector<std::string> lines;
    // A file not yet written gives an empty vector, which the wait_until loops read as "not yet".
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The fields of /proc/<pid>/stat after the command name: state, parent, group, session.
struct ProcessStat {
    char state = '?';
    long parent = 0;
    long session = 0;
};

std::optional<ProcessStat> process_stat(long pid)
{
    std::string text;
    try {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return std::nullopt; // the process ended while its file was read (ESRCH)
    }
    // The command name sits in parentheses and may itself hold spaces or ')', so the last ')'
    // marks its end; close + 2 skips ") ".
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    ProcessStat stat;
    long group = 0;
    // For "123 (sh) S 100 123 123 …" this reads state S, parent 100, group 123 (dropped) and
    // session 123.
    rest >> stat.state >> stat.parent >> group >> stat.session;
    return stat;
}

// Children of this test process that have ended but were not reaped.
std::vector<long> zombie_children()
{
    std::vector<long> zombies;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        // Only all-digit names under /proc are process folders.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto stat = process_stat(std::stol(name));
        // A child of this process in state Z has ended without being reaped.
        if (stat && stat->parent == ::getpid() && stat->state == 'Z')
            zombies.push_back(std::stol(name));
    }
    return zombies;
}

// A game stand-in: records its folder, arguments, process ids and which descriptors it holds,
// then runs until the test creates "release" beside it.
std::string recording_script(const fs::path& record, int inherited, int not_inherited)
{
    std::string fd = std::to_string(inherited);
    std::string other = std::to_string(not_inherited);
    // The record goes to ".part" and is renamed whole, so the test never reads it half written;
    // after `set --` over the stat text, $1 is the pid, $4 the parent and $6 the session, and the
    // script then loops until "release" appears in its working folder.
    return "#!/bin/sh\n"
           "{\n"
           "  echo \"folder:$(pwd)\"\n"
           "  for a in \"$@\"; do echo \"arg:$a\"; done\n"
           "  if [ -e /proc/self/fd/" + fd + " ]; then echo inherited:yes; else echo inherited:no; fi\n"
           "  if [ -e /proc/self/fd/" + other + " ]; then echo other:yes; else echo other:no; fi\n"
           "  set -- $(cat /proc/$$/stat)\n"
           "  echo \"pid:$1\"\n"
           "  echo \"parent:$4\"\n"
           "  echo \"session:$6\"\n"
           "} > '" + record.string() + ".part'\n"
           "mv '" + record.string() + ".part' '" + record.string() + "'\n"
           "while [ ! -e release ]; do sleep 0.02; done\n";
}

bool try_exclusive_lock(const fs::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes the attempt fail at once while another holder keeps a shared lock, instead of
    // waiting.
    bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return locked;
}

TEST(StartDetached, RunsInItsFolderWithArgumentsInheritingOnlyTheOneDescriptor)
{
    test::TempDir dir;
    fs::path folder = dir.path() / "release folder";
    fs::create_directories(folder);
    fs::path record = dir.path() / "record";
    fs::path locked_file = dir.write("Main.exe.lock", "x");
    // However the test ends, the stand-in ends too: left running, it would hold the test's output
    // open and keep the test runner waiting.
    struct EndsTheStandIn {
        fs::path release;
        // Creating the release file ends the script's loop.
        ~EndsTheStandIn() { std::ofstream {release}; }
    } ends_the_stand_in {folder / "release"};

    // Opened close-on-exec, so only passing it as inherited_descriptor can carry it into the
    // program.
    int share_lock = ::open(locked_file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(share_lock, 0);
    ASSERT_EQ(::flock(share_lock, LOCK_SH), 0);
    // A descriptor someone opened without close-on-exec must still not reach the program.
    int stray = ::open(locked_file.c_str(), O_RDONLY);
    ASSERT_GE(stray, 0);
    fs::path program = write_executable(dir, "bin/Main.exe", recording_script(record, share_lock, stray));

    auto started = start_detached(ProgramLaunch {.program = program,
        .arguments = {"-launcher", "two words", "$HOME;'\"*"},
        .working_folder = folder,
        .inherited_descriptor = share_lock});
    ASSERT_TRUE(started) << started.error();
    ::close(stray);

    ASSERT_TRUE(test::wait_until([&] { return fs::exists(record); }));
    std::vector<std::string> lines = lines_of(record);
    // Nine lines: folder, three arguments, two descriptor checks, pid, parent and session.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "folder:" + folder.string());
    EXPECT_EQ(lines[1], "arg:-launcher");
    EXPECT_EQ(lines[2], "arg:two words");
    EXPECT_EQ(lines[3], "arg:$HOME;'\"*"); // no shell ever sees the arguments
    EXPECT_EQ(lines[4], "inherited:yes");
    EXPECT_EQ(lines[5], "other:no");
    // The offsets 4, 7 and 8 skip the "pid:", "parent:" and "session:" prefixes.
    EXPECT_NE(std::stol(lines[6].substr(4)), ::getpid());
    EXPECT_NE(std::stol(lines[7].substr(7)), ::getpid()) << "the launcher is not the game's parent";
    EXPECT_NE(std::stol(lines[8].substr(8)), ::getsid(0)) << "the game runs in a session of its own";
    // The started program is no child of this process, so nothing is left to reap.
    EXPECT_TRUE(zombie_children().empty());

    // The launcher lets its own descriptor go: the game's copy keeps the share lock, so the
    // release cannot be locked exclusively (and so not pruned) while the game runs.
    ::close(share_lock);
    // This descriptor is closed, so only the program's inherited copy still holds the shared lock
    // that blocks the exclusive one.
    EXPECT_FALSE(try_exclusive_lock(locked_file));

    // Once the script exits, its copy closes and the exclusive lock becomes available.
    std::ofstream {ends_the_stand_in.release};
    EXPECT_TRUE(test::wait_until([&] { return try_exclusive_lock(locked_file); }));
    EXPECT_TRUE(zombie_children().empty());
}

// A program checked through an open descriptor and started from it is the file that was checked,
// even when another file was renamed over its path in between: native programs by the descriptor
// itself, Windows programs through the descriptor's path.
TEST(StartDetached, FromTheInheritedDescriptorTheCheckedFileRuns)
{
    test::TempDir dir;
    fs::path record = dir.path() / "record";
    auto script = [&](std::string_view who) {
        return "#!/bin/sh\necho " + std::string(who) + " \"$@\" > '" + record.string() + "'\n";
    };
    fs::path program = write_executable(dir, "Main.exe", script("verificado"));
    // Opened before the rename below, so the descriptor keeps referring to the original file after
    // another takes its path.
    auto checked = FileHandle::open_for_reading(program);
    ASSERT_TRUE(checked) << checked.error();
    fs::path impostor = write_executable(dir, "outro", script("impostor"));
    fs::rename(impostor, program);

    // Run from the descriptor, the record shows "verificado", never the script now at the path.
    auto started = start_detached(ProgramLaunch {.program = program, .arguments = {"-launcher"},
        .inherited_descriptor = checked->descriptor(), .run_from = RunFrom::InheritedDescriptor});
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(test::wait_until([&] { return !lines_of(record).empty(); }));
    EXPECT_EQ(lines_of(record), std::vector<std::string> {"verificado -launcher"});

    // What the descriptor's path opens in a program that inherited it is the checked file too.
    fs::remove(record);
    // The path text the started program can open to reach the inherited descriptor's file.
    std::string path_text = inherited_descriptor_path(checked->descriptor()).string();
    // The reader prints the second line of what it opens, which in the checked script is its echo
    // line.
    fs::path reader = write_executable(dir, "leitor", "#!/bin/sh\nhead -n 2 \"$1\" | tail -n 1 > '" + record.string() + "'\n");
    started = start_detached(ProgramLaunch {.program = reader, .arguments = {path_text},
        .inherited_descriptor = checked->descriptor()});
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(test::wait_until([&] { return !lines_of(record).empty(); }));
    EXPECT_EQ(lines_of(record), std::vector<std::string> {"echo verificado \"$@\" > '" + record.string() + "'"});
}

TEST(StartDetached, FindsABareNameOnPath)
{
    test::TempDir dir;
    fs::path record = dir.path() / "record";
    write_executable(dir, "bin/torvane-stand-in", "#!/bin/sh\necho \"$@\" > '" + record.string() + "'\n");
    std::string saved_path = std::getenv("PATH");
    ::setenv("PATH", ("/nonexistent:" + (dir.path() / "bin").string() + ":" + saved_path).c_str(), 1);
    // A name without a slash is searched on PATH; the missing first folder is skipped and the
    // second one's file runs.
    auto started = start_detached(ProgramLaunch {.program = "torvane-stand-in", .arguments = {"a"}});
    ::setenv("PATH", saved_path.c_str(), 1);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(test::wait_until([&] { return lines_of(record) == std::vector<std::string> {"a"}; }));
}

TEST(StartDetached, StartFailuresCarryTheSystemText)
{
    test::TempDir dir;
    fs::path not_executable = dir.write("plain.txt", "#!/bin/sh\n");
    fs::path no_interpreter_line = write_executable(dir, "data.bin", "just bytes\n");
    fs::path no_interpreter = write_executable(dir, "broken.sh", "#!/nonexistent/sh\n");
    fs::path runs = write_executable(dir, "runs.sh", "#!/bin/sh\n");
    FileHandle not_executable_file = FileHandle::open_for_reading(not_executable).value();
    struct Case {
        const char* what;
        ProgramLaunch launch;
        const char* error;
    };
    // Each failure is reported by the start call itself with the errno text: a missing interpreter
    // reads as a missing file, an unopened descriptor (1000) or no descriptor to run from gives
    // EBADF, and running from a non-executable file's descriptor gives EACCES.
    const Case cases[] = {
        {"missing file", {.program = dir.path() / "missing.exe"}, "No such file or directory (os error 2)"},
        {"bare name on no PATH folder", {.program = "torvane-no-such-program"}, "No such file or directory (os error 2)"},
        {"empty name", {.program = ""}, "No such file or directory (os error 2)"},
        {"not executable", {.program = not_executable}, "Permission denied (os error 13)"},
        {"no known format", {.program = no_interpreter_line}, "Exec format error (os error 8)"},
        {"interpreter missing", {.program = no_interpreter}, "No such file or directory (os error 2)"},
        {"folder missing", {.program = runs, .working_folder = dir.path() / "gone"},
            "No such file or directory (os error 2)"},
        {"descriptor not open", {.program = runs, .inherited_descriptor = 1000}, "Bad file descriptor (os error 9)"},
        {"run from no descriptor", {.program = runs, .run_from = RunFrom::InheritedDescriptor},
            "Bad file descriptor (os error 9)"},
        {"run from a descriptor of a file that may not run",
            {.program = not_executable, .inherited_descriptor = not_executable_file.descriptor(), .run_from = RunFrom::InheritedDescriptor},
            "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto started = start_detached(c.launch);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
    }
    // Failed starts leave no unreaped child either.
    EXPECT_TRUE(zombie_children().empty());
}

TEST(ExecutableKind, ByTheFirstBytes)
{
    test::TempDir dir;
    struct Case {
        const char* content;
        std::size_t size;
        ExecutableKind kind;
    };
    // Only the exact bytes "MZ" at the start mean Windows; reversed, lower case, a lone M and an
    // empty file are all Native.
    const Case cases[] = {
        {"MZ\x90\x00\x03", 5, ExecutableKind::Windows},
        {"MZ", 2, ExecutableKind::Windows},
        {"\x7f" "ELF\x02\x01", 6, ExecutableKind::Native},
        {"#!/bin/sh\n", 10, ExecutableKind::Native},
        {"ZM", 2, ExecutableKind::Native},
        {"mz", 2, ExecutableKind::Native},
        {"M", 1, ExecutableKind::Native},
        {"", 0, ExecutableKind::Native},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content, c.size));
        fs::path file = dir.write("Main.exe", std::string_view(c.content, c.size));
        auto kind = executable_kind(file);
        ASSERT_TRUE(kind) << kind.error();
        EXPECT_EQ(*kind, c.kind);
        // Through an open handle, wherever its read position stands.
        FileHandle handle = FileHandle::open_for_reading(file).value();
        std::uint8_t skipped[1];
        (void)handle.read(skipped);
        auto by_handle = executable_kind(handle);
        ASSERT_TRUE(by_handle) << by_handle.error();
        EXPECT_EQ(*by_handle, c.kind);
    }
    EXPECT_EQ(executable_kind(dir.path() / "missing").error(), "No such file or directory (os error 2)");
    // A folder fails with EISDIR rather than being classified.
    EXPECT_EQ(executable_kind(dir.path()).error(), "Is a directory (os error 21)");
}

TEST(OpenUrl, RunsXdgOpenFromPathWithTheAddressAsItsOneArgument)
{
    test::TempDir dir;
    fs::path record = dir.path() / "record";
    write_executable(dir, "bin/xdg-open",
        "#!/bin/sh\n{ echo \"count:$#\"; for a in \"$@\"; do echo \"arg:$a\"; done; } > '" + record.string() + "'\n");
    std::string saved_path = std::getenv("PATH");
    ::setenv("PATH", (dir.path() / "bin").c_str(), 1);
    // The space, & and $(x) must reach the program unchanged as a single argument, so no shell
    // parses the address.
    auto opened = open_url("https://example.test/a b?c=1&d=$(x)");
    ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
    // With PATH naming only a folder that holds no xdg-open, the call fails with ENOENT.
    auto missing = open_url("https://example.test/");
    ::setenv("PATH", saved_path.c_str(), 1);

    ASSERT_TRUE(opened) << opened.error();
    // Two lines mean the count and the one argument were both written.
    ASSERT_TRUE(test::wait_until([&] { return lines_of(record).size() == 2; }));
    EXPECT_EQ(lines_of(record), (std::vector<std::string> {"count:1", "arg:https://example.test/a b?c=1&d=$(x)"}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace torvane::platform
