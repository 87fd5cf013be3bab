// The form in which the Windows layer hands a path to a Win32 file call: the extended-length form,
// which the system takes past 260 characters (MAX_PATH) whether or not long paths are switched on
// machine-wide.
#pragma once

#include <filesystem>
#include <string>

namespace torvane::platform {

// The path made absolute against the current folder and normal, as Win32 itself would read it
// (GetFullPathNameW: "/" becomes "\", "." and ".." are resolved, trailing dots and blanks of a
// name go), then in the extended form: "C:\Jogos" becomes "\\?\C:\Jogos" and "\\server\share\Jogos"
// becomes "\\?\UNC\server\share\Jogos". That form turns the system's own normalisation off, so it
// is done here first. A path already extended ("\\?\...") or a device path ("\\.\...") is as
// given; so are the empty path and one the system cannot make absolute, on which the call then
// fails as before. Only for the call itself: texts shown, logged or stored keep the caller's path.
std::wstring extended_path(const std::filesystem::path& path);

} // namespace torvane::platform
