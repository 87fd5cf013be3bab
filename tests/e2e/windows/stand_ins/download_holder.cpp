// A virus scanner's stand-in for the Windows end-to-end tests: it holds a download open for
// reading, sharing no deletion, at the moment the launcher is about to publish it.
//   download-holder <folder> <file name> <size> <milliseconds> <ready file>
// It creates <ready file> once it watches, waits for a new download temporary of <file name> in
// <folder> ("<file name>.tmp-..." that was not there when it started), opens it (sharing reading
// and the launcher's writing), waits until it holds <size> bytes, holds it <milliseconds> longer
// and exits 0; 2 when no download came within two minutes, 3 when the file never grew to <size>.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>

namespace {

constexpr DWORD patience_ms = 120'000;

std::set<std::wstring> downloads(const std::wstring& folder, const std::wstring& pattern)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found {};
    HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// A download that was not there when the holder started (one an earlier run left behind is not
// the one that will be published).
HANDLE open_new_download(const std::wstring& folder, const std::wstring& pattern, const std::set<std::wstring>& before)
{
    for (const std::wstring& name : downloads(folder, pattern)) {
        if (before.contains(name))
            continue;
        // The launcher still writes it: its writing must be shared, its deletion (a rename) is not.
        HANDLE held = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (held != INVALID_HANDLE_VALUE)
            return held;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 6)
        return 1;
    const std::wstring folder = argv[1];
    const std::wstring pattern = std::wstring(argv[2]) + L".tmp-*";
    const unsigned long long size = std::wcstoull(argv[3], nullptr, 10);
    const DWORD hold_ms = std::wcstoul(argv[4], nullptr, 10);
    HANDLE ready = CreateFileW(argv[5], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(ready);

    const std::set<std::wstring> before = downloads(folder, pattern);
    const ULONGLONG start = GetTickCount64();
    HANDLE held = INVALID_HANDLE_VALUE;
    while ((held = open_new_download(folder, pattern, before)) == INVALID_HANDLE_VALUE) {
        if (GetTickCount64() - start > patience_ms)
            return 2;
        Sleep(1);
    }
    LARGE_INTEGER written {};
    while (GetFileSizeEx(held, &written) && static_cast<unsigned long long>(written.QuadPart) < size) {
        if (GetTickCount64() - start > patience_ms)
            return 3;
        Sleep(1);
    }
    Sleep(hold_ms);
    CloseHandle(held);
    std::printf("held %llu bytes for %lu ms\n", static_cast<unsigned long long>(written.QuadPart),
                static_cast<unsigned long>(hold_ms));
    return 0;
}
