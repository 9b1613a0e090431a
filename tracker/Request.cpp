#include "tracker/Request.h"

#include "serial/COM.h"

#include <algorithm>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto REPLY_BOUND = std::chrono::milliseconds(REPLY_BOUND_MS);
constexpr auto QUIET_LINE = std::chrono::milliseconds(QUIET_LINE_MS);

// Whole milliseconds until `deadline`, rounded up; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Reads into `bytes`, which holds `count` already, until it holds `target`;
// the count it then holds. What waits is taken first, also once `deadline`
// has passed: a reader held up (a loaded machine, a slow repaint, a stop
// signal) must not throw away a reply that came in time. The deadline only
// ends the wait for bytes that have not come.
int ReadUntil(TCOM& com, std::uint8_t* bytes, int count, int target, Clock::time_point deadline)
{
    while (count < target) {
        // The clock is read before the port is looked at: a reader held up
        // between the two still finds whatever came before the deadline.
        const int left = MillisecondsLeft(deadline);
        const int waiting = std::min(com.BytesAvailable(), target - count);
        if (waiting > 0) {
            DWORD got = 0;
            if (!com.Read(bytes + count, static_cast<DWORD>(waiting), &got) || got == 0) break;
            count += static_cast<int>(got);
            continue;
        }
        if (left == 0) break;
        com.WaitForInput(left);
    }
    return count;
}

// Drops the bytes waiting now, and no others; how many it dropped.
int DropWaiting(TCOM& com)
{
    std::uint8_t dropped[PACKET_BUFFER_SIZE];
    int total = 0;
    for (int waiting = com.BytesAvailable(); waiting > 0;) {
        DWORD got = 0;
        const auto chunk = static_cast<DWORD>(std::min(waiting, PACKET_BUFFER_SIZE));
        if (!com.Read(dropped, chunk, &got) || got == 0) break;
        waiting -= static_cast<int>(got);
        total += static_cast<int>(got);
    }
    return total;
}

}  // namespace

TReply RequestReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length)
{
    // Whatever waits now came before the request: it cannot be its reply.
    DropWaiting(com);
    com.Purge();
    const BYTE request = 0;
    if (!com.WriteByte(&request)) return {false, 0, false, 0};
    return ReadReply(com, packet, length, Clock::now() + REPLY_BOUND);
}

TReply ReadReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length, Clock::time_point bound)
{
    // Read aside: a reply that is not whole must leave the last whole packet.
    // The reply is the decoded record itself: its first byte as received is
    // the type, a start mark making it a type of no known kind.
    std::uint8_t reply[PACKET_BUFFER_SIZE];
    int count = ReadUntil(com, reply, 0, 1, bound);
    if (count == 0) return {true, 0, false, 0};
    const int needed = std::max(1, DecodedLength(reply[0]));
    count = ReadUntil(com, reply, count, needed, bound);
    if (count < needed) return {true, count, false, 0};
    std::memcpy(packet, reply, static_cast<std::size_t>(count));
    length = DecodedLength(reply[0]);
    return {true, count, true, 0};
}

TReply TRequestLine::Request(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length)
{
    if (FSettling) {
        if (const int left = Settle(com); left > 0) return {false, 0, false, std::min(left, QUIET_CHECK_MS)};
    }
    const TReply reply = RequestReply(com, packet, length);
    if (reply.written && !reply.whole) {
        // Its rest, or all of it, may come yet.
        FSettling = true;
        FLastHeard = Clock::now();
    }
    return reply;
}

int TRequestLine::Settle(TCOM& com)
{
    // The line counts as quiet up to the moment before it was looked at:
    // a caller held up in between must not take bytes that came meanwhile
    // for quiet. Bytes seen came at the latest when they were seen, so the
    // quiet time counts from then, on the side of a longer wait.
    const Clock::time_point looked = Clock::now();
    if (DropWaiting(com) > 0) FLastHeard = Clock::now();
    const Clock::time_point quietFrom = FLastHeard + QUIET_LINE;
    if (looked >= quietFrom) {
        FSettling = false;
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(quietFrom - looked).count());
}
