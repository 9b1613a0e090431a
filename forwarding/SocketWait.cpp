/*
 * Polls one socket until it is ready or a deadline passes, recomputing the time left on each pass.
 */
#include "forwarding/SocketWait.h"

#include <cerrno>
#include <poll.h>

int WaitForSocket(SOCKET s, short events, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        // Rounding up turns 0.4 ms left into a 1 ms poll rather than 0, which would end the wait
        // before the deadline.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds::zero()) return 0;
        pollfd watch = {s, events, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready > 0) return 1;
        if (ready < 0 && errno != EINTR) return -1;
    }
}
