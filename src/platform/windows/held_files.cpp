#include "platform/windows/held_files.hpp"

#include "platform/files.hpp"

#include <algorithm>

namespace torvane::platform {

bool may_be_held_for_a_moment(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

DWORD retry_while_held(const std::function<DWORD()>& attempt)
{
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + held_file_patience;
    // Short sleeps first, as most holds end within a few milliseconds; longer ones later, so a
    // file held for good costs a few attempts only.
    milliseconds sleep {10};
    constexpr milliseconds longest_sleep {250};
    for (;;) {
        const DWORD error = attempt();
        if (error == ERROR_SUCCESS || !may_be_held_for_a_moment(error))
            return error;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return error;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        ::Sleep(static_cast<DWORD>(std::min(sleep, left).count()));
        sleep = std::min(sleep * 2, longest_sleep);
    }
}

Status status_of(DWORD error)
{
    if (error != ERROR_SUCCESS)
        return failure(os_error_text(static_cast<int>(error)));
    return {};
}

} // namespace torvane::platform
