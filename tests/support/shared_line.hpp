// A line of a fixed speed that the responses of a test server share, as a player's connection is
// shared by the parallel downloads of an install: every piece sent waits for its turn, so the
// responses together go out at the line's rate however many there are.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace torvane::test {

class SharedLine {
public:
    explicit SharedLine(std::uint64_t bytes_per_second) : bytes_per_second_(bytes_per_second) {}

    // Waits until the pieces queued before this one have gone and then as long as size bytes take
    // on the line. An idle line saves no time for later pieces.
    void wait_for_turn(std::size_t size);

    // A content provider for a response of body.size() bytes that sends it through the line in
    // pieces of at most piece bytes; it stops when the client goes.
    httplib::ContentProvider provider(std::shared_ptr<const std::string> body, std::size_t piece = 100);

private:
    using Clock = std::chrono::steady_clock;
    std::uint64_t bytes_per_second_;
    std::mutex mutex_;
    Clock::time_point free_at_ {};
};

} // namespace torvane::test
