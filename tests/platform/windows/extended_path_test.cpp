// The form in which the Windows layer hands paths to Win32 file calls: absolute, normal and
// extended, so that a game folder deep in a player's profile stays within reach past MAX_PATH.
#include "platform/windows/extended_path.hpp"
#include "platform/windows/win32.hpp"

#include <gtest/gtest.h>

#include <string>

namespace torvane::platform {
namespace {

// The current folder as Win32 reads it, without a trailing separator (a drive's root keeps its own).
std::wstring current_folder()
{
    // The first call asks only for the size, which counts the terminating null, so the string
    // starts one character longer than the folder's text.
    std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
    // The second call returns the length without the null, so the resize drops the terminator the
    // first call made room for.
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    // A size above 3 spares a drive's root: "C:\" has three characters and keeps its separator.
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

// A name of nine letters and its separator, repeated to the given length: a folder nested deep.
std::wstring deep_folder(std::wstring::size_type length, wchar_t separator)
{
    std::wstring path;
    // Each step adds ten characters, and stops before one would pass the length: for 297, 29 steps
    // give 290 characters.
    while (path.size() + 10 <= length)
        path += std::wstring(L"Documento") + separator;
    // The rest is filled with 'x': 297 gets seven. For 300, thirty steps reach 300 exactly, so
    // nothing is added and the path ends in a separator.
    path.append(length - path.size(), L'x');
    return path;
}

TEST(ExtendedPath, AbsoluteNormalAndExtended)
{
    const std::wstring here = current_folder();
    // The parent folder, against which the "..\\Outro" case resolves.
    const std::wstring up = here.substr(0, here.find_last_of(L'\\'));
    // The drive letter and colon, which the rooted case "\\Jogos\\Torvane" takes from the current
    // folder.
    const std::wstring drive = here.substr(0, 2);
    ASSERT_EQ(drive[1], L':') << "the tests run from a drive";
    const std::wstring long_absolute = L"C:\\" + deep_folder(297, L'\\');
    const std::wstring long_relative = deep_folder(300, L'/');
    ASSERT_EQ(long_absolute.size(), 300u);
    ASSERT_EQ(long_relative.size(), 300u);
    // The relative long path as it is expected back, with every forward slash turned into a
    // backslash; its trailing separator stays, as in the mixed separators case.
    std::wstring long_relative_resolved = long_relative;
    for (wchar_t& c : long_relative_resolved)
        if (c == L'/')
            c = L'\\';

    struct Case {
        const char* label;
        std::wstring given;
        std::wstring expected;
    };
    const Case cases[] = {
        {"a drive", L"C:\\Jogos\\Torvane", L"\\\\?\\C:\\Jogos\\Torvane"},
        {"a drive's root", L"C:\\", L"\\\\?\\C:\\"},
        {"a network share", L"\\\\servidor\\jogos\\Torvane", L"\\\\?\\UNC\\servidor\\jogos\\Torvane"},
        {"a network share with forward slashes", L"//servidor/jogos/Torvane", L"\\\\?\\UNC\\servidor\\jogos\\Torvane"},
        {"already extended", L"\\\\?\\C:\\Jogos\\Torvane", L"\\\\?\\C:\\Jogos\\Torvane"},
        {"already extended, kept as written", L"\\\\?\\C:\\Jogos\\..\\Torvane", L"\\\\?\\C:\\Jogos\\..\\Torvane"},
        {"a network share already extended", L"\\\\?\\UNC\\servidor\\jogos", L"\\\\?\\UNC\\servidor\\jogos"},
        {"a device", L"\\\\.\\COM1", L"\\\\.\\COM1"},
        {"forward slashes", L"C:/Jogos/Torvane/Versions", L"\\\\?\\C:\\Jogos\\Torvane\\Versions"},
        {"mixed separators", L"C:\\Jogos/Torvane\\Versions/", L"\\\\?\\C:\\Jogos\\Torvane\\Versions\\"},
        {"'.' and '..'", L"C:\\Jogos\\.\\Torvane\\..\\Outro\\.", L"\\\\?\\C:\\Jogos\\Outro"},
        {"'..' above the root", L"C:\\..\\Jogos", L"\\\\?\\C:\\Jogos"},
        {"trailing dots and blanks of a name", L"C:\\Jogos\\Torvane. .", L"\\\\?\\C:\\Jogos\\Torvane"},
        {"relative", L"Versions\\abc", L"\\\\?\\" + here + L"\\Versions\\abc"},
        {"relative with forward slashes", L"Data/Launcher/log.txt", L"\\\\?\\" + here + L"\\Data\\Launcher\\log.txt"},
        {"relative '.'", L".", L"\\\\?\\" + here},
        {"relative '..'", L"..\\Outro", L"\\\\?\\" + up + L"\\Outro"},
        {"rooted on the current drive", L"\\Jogos\\Torvane", L"\\\\?\\" + drive + L"\\Jogos\\Torvane"},
        {"300 characters", long_absolute, L"\\\\?\\" + long_absolute},
        {"300 characters, relative", long_relative, L"\\\\?\\" + here + L"\\" + long_relative_resolved},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case it came from.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(extended_path(std::filesystem::path(c.given)), c.expected);
    }
}

} // namespace
} // namespace torvane::platform
