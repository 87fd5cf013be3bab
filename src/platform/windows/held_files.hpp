// Files held for a moment by another program. Virus scanners, indexers and backup tools open a file
// that was just written to read it, often sharing neither writing nor deletion; while they hold
// it, a rename, a delete or an open for writing of that file fails. The renames, deletes and
// opens for writing of files.hpp and output_file.hpp, which the launcher uses on files it made or
// is replacing, try again for a short while before they give up with the error they met. Reads,
// the update lock and the in-use test of a pinned file never wait.
#pragma once

#include "platform/result.hpp"
#include "platform/windows/win32.hpp"

#include <chrono>
#include <filesystem>
#include <functional>

namespace torvane::platform {

// How long an operation keeps trying in all before it reports the error it last met.
inline constexpr std::chrono::milliseconds held_file_patience {2000};

// Whether a Win32 error may come from a file that another program holds for a moment: a sharing
// or lock violation, or access denied (how Windows also refuses a file whose deletion waits for
// its last handle to close).
bool may_be_held_for_a_moment(DWORD error);

// Runs the attempt (ERROR_SUCCESS or the Win32 error it met) and again, after short sleeps, while
// it fails with an error of may_be_held_for_a_moment, until held_file_patience has passed since
// the first attempt. Yields the last attempt's result, so a file still held fails as it would
// have without the wait.
DWORD retry_while_held(const std::function<DWORD()>& attempt);

// ERROR_SUCCESS as success; any other Win32 error as a failure with the system's text for it.
Status status_of(DWORD error);

// remove_file without waiting for a holder to let go: for the in-use test of a release's
// executable, where a refusal is the answer and costs nothing (the release stays until the next
// prune), and a running game must not make every update wait.
Status remove_file_at_once(const std::filesystem::path& path);

} // namespace torvane::platform
