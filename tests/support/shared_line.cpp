/*
 * Serializes pieces on one imagined line: each call reserves the next slot of size divided by rate
 * seconds under the mutex, then sleeps outside it until that slot ends.
 */
#include "support/shared_line.hpp"

#include <algorithm>
#include <thread>

namespace torvane::test {

void SharedLine::wait_for_turn(std::size_t size)
{
    const auto takes = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(size) / static_cast<double>(bytes_per_second_)));
    Clock::time_point done;
    {
        std::lock_guard lock(mutex_);
        // At 1000 bytes per second a 100-byte piece takes 100 ms, ending 100 ms after the later of
        // now and the last reservation.
        free_at_ = std::max(free_at_, Clock::now()) + takes;
        done = free_at_;
    }
    std::this_thread::sleep_until(done);
}

httplib::ContentProvider SharedLine::provider(std::shared_ptr<const std::string> body, std::size_t piece)
{
    return [this, body, piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        std::size_t size = std::min(piece, body->size() - offset);
        wait_for_turn(size);
        return sink.write(body->data() + offset, size);
    };
}

} // namespace torvane::test
