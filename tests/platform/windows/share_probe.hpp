// Runs the share probe (share_probe/share_probe.cpp), a second process, and yields its exit code.
#pragma once

#include "platform/files.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace torvane::test {

inline std::filesystem::path share_probe_path()
{
    return platform::executable_path().parent_path() / L"torvane_share_probe.exe";
}

// Starts the probe with the arguments (after the program's name); its thread handle is closed.
// Null when it could not start.
inline HANDLE start_share_probe(const std::wstring& arguments)
{
    std::wstring command = L"\"" + share_probe_path().native() + L"\" " + arguments;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// The probe's exit code: 0 when the operation worked, else its Win32 error code.
inline DWORD run_share_probe(const wchar_t* action, std::initializer_list<std::filesystem::path> files)
{
    std::wstring arguments = action;
    for (const auto& file : files)
        arguments += L" \"" + file.native() + L"\"";
    const HANDLE process = start_share_probe(arguments);
    if (!process)
        return 0xFFFFFFFF;
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0xFFFFFFFF;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return code;
}

// The probe holding a file as a virus scanner may hold one it reads: open, sharing reading only,
// from construction (once the hold has begun) until the time given has passed. A hold still going
// when the object goes is ended then.
class ProbeHoldingFile {
public:
    ProbeHoldingFile(const std::filesystem::path& file, std::chrono::milliseconds hold)
    {
        static int next = 0;
        const std::wstring event_name =
            L"torvane-probe-hold-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(next++);
        ready_ = ::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
        if (!ready_)
            return;
        process_ = start_share_probe(L"hold \"" + file.native() + L"\" " + std::to_wstring(hold.count()) + L" " + event_name);
        if (!process_)
            return;
        // Ready, or ended without holding.
        const HANDLE either[] = {ready_, process_};
        holding_ = ::WaitForMultipleObjects(2, either, FALSE, 60'000) == WAIT_OBJECT_0;
    }
    ProbeHoldingFile(const ProbeHoldingFile&) = delete;
    ProbeHoldingFile& operator=(const ProbeHoldingFile&) = delete;
    ~ProbeHoldingFile()
    {
        if (process_) {
            ::TerminateProcess(process_, 0);
            ::WaitForSingleObject(process_, INFINITE);
            ::CloseHandle(process_);
        }
        if (ready_)
            ::CloseHandle(ready_);
    }

    bool holding() const { return holding_; }

private:
    HANDLE ready_ = nullptr;
    HANDLE process_ = nullptr;
    bool holding_ = false;
};

} // namespace torvane::test
