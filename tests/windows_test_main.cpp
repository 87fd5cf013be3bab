// The main of the Windows build's test programs, in place of GoogleTest's own.
//
// Wine (8, the 32-bit side in particular) kills a process that ends while one of its threads is
// still being set up: the signal that ends that thread arrives before the thread's own state
// exists, and the whole process dies of SIGSEGV after its tests have passed. GoogleTest starts
// such a thread itself on Windows (the watcher of each thread that uses its per-thread state, the
// main thread's at the first test), moments before a quick test program returns. So before main
// returns it waits, for a short bounded time, until every other thread of the process has finished
// starting, which the thread-start callbacks below count.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <chrono>

namespace {

// Threads that have finished starting and not yet begun to end. The system calls these callbacks
// in the new thread once it is set up, and in an ending thread before it goes.
std::atomic<long> threads_started {0};

void NTAPI count_thread(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH)
        ++threads_started;
    else if (reason == DLL_THREAD_DETACH)
        --threads_started;
}

long other_threads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    long count = 0;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

void wait_until_every_thread_has_started()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (other_threads() > threads_started && std::chrono::steady_clock::now() < deadline)
        Sleep(1);
}

} // namespace

// Between the C runtime's own callbacks (.CRT$XLA and .CRT$XLZ bound the list).
extern "C" __attribute__((used, section(".CRT$XLT"))) const PIMAGE_TLS_CALLBACK torvane_count_thread = count_thread;

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    wait_until_every_thread_has_started();
    return result;
}
