/*
 * Turns a path into the extended-length form that Win32 file calls take. GetFullPathNameW first
 * makes the path absolute and normal, and then "\\?\" or "\\?\UNC\" is put in front. Empty paths
 * and paths already in extended or device form pass through as given, as does a path the system
 * cannot make absolute.
 */
#include "platform/windows/extended_path.hpp"

#include "platform/windows/win32.hpp"

#include <string_view>

namespace torvane::platform {

namespace {

constexpr std::wstring_view extended_prefix = L"\\\\?\\";
constexpr std::wstring_view device_prefix = L"\\\\.\\";
constexpr std::wstring_view network_prefix = L"\\\\";
constexpr std::wstring_view extended_network_prefix = L"\\\\?\\UNC\\";

bool is_extended_or_device(std::wstring_view path)
{
    return path.starts_with(extended_prefix) || path.starts_with(device_prefix);
}

} // namespace

std::wstring extended_path(const std::filesystem::path& path)
{
    const std::wstring& given = path.native();
    if (given.empty() || is_extended_or_device(given))
        return given;
    // The buffer starts at the larger of MAX_PATH and the given size plus one, so most paths fit
    // on the first call.
    std::wstring full(std::max<std::size_t>(given.size() + 1, MAX_PATH), L'\0');
    for (;;) {
        DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return given;
        // A buffer too small gets the length needed, terminating zero included.
        if (length < full.size()) {
            // On success the length leaves out the terminating zero, so this trims the buffer to
            // the path.
            full.resize(length);
            break;
        }
        // The buffer grows to the length reported, and the call is repeated.
        full.resize(length);
    }
    // A reserved device name ("NUL", "CON") comes back as a device path.
    if (is_extended_or_device(full))
        return full;
    if (full.starts_with(network_prefix))
        return std::wstring(extended_network_prefix) + full.substr(network_prefix.size());
    if (full.size() >= 2 && full[1] == L':')
        return std::wstring(extended_prefix) + full;
    // A result that is neither UNC nor drive-lettered is returned normalised but without a prefix.
    return full;
}

} // namespace torvane::platform
