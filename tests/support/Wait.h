// Waiting in tests: one loop for every test that waits for data or a state
// change. Bounds given here are hang guards (seconds), never timing claims.
#pragma once

#include <chrono>
#include <thread>

namespace wait_detail {
struct Sleep {
    void operator()() const { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};
}  // namespace wait_detail

// Polls `predicate` until it holds or `timeout` has passed, running `pump`
// between two polls (by default a 1 ms sleep; GUI tests pass one that
// processes the window's messages, see GuiTestSupport.h). Returns the
// predicate's last value, which is tested once more at the deadline.
template <typename Predicate, typename Pump = wait_detail::Sleep>
bool WaitUntil(Predicate&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10), Pump&& pump = {})
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        pump();
    }
}
