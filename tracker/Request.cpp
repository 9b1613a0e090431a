#include "tracker/Request.h"

#include "serial/COM.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto REPLY_BOUND = std::chrono::milliseconds(REPLY_BOUND_MS);

// Whole milliseconds until `deadline`, rounded up; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Reads into `bytes`, which holds `count` already, until it holds `target`
// or `deadline` has passed; the count it then holds. Reads only what waits,
// so no read runs past the deadline.
int ReadUntil(TCOM& com, std::uint8_t* bytes, int count, int target, Clock::time_point deadline)
{
    while (count < target) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) break;
        if (!com.WaitForInput(left)) continue;
        const int waiting = std::min(com.BytesAvailable(), target - count);
        DWORD got = 0;
        if (waiting <= 0 || !com.Read(bytes + count, static_cast<DWORD>(waiting), &got)) break;
        count += static_cast<int>(got);
    }
    return count;
}

// Drops the bytes waiting now, and no others.
void DropWaiting(TCOM& com)
{
    std::uint8_t dropped[PACKET_BUFFER_SIZE];
    for (int waiting = com.BytesAvailable(); waiting > 0;) {
        DWORD got = 0;
        const auto chunk = static_cast<DWORD>(std::min(waiting, PACKET_BUFFER_SIZE));
        if (!com.Read(dropped, chunk, &got) || got == 0) return;
        waiting -= static_cast<int>(got);
    }
}

}  // namespace

TReply RequestReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length)
{
    // Whatever waits now came before the request: it cannot be its reply.
    DropWaiting(com);
    com.Purge();
    const BYTE request = 0;
    const Clock::time_point bound = Clock::now() + REPLY_BOUND;
    if (!com.WriteByte(&request)) return {false, 0, false};

    // Read aside: a reply that is not whole must leave the last whole packet.
    // The reply is the decoded record itself: its first byte as received is
    // the type, a start mark making it a type of no known kind.
    std::uint8_t reply[PACKET_BUFFER_SIZE];
    int count = ReadUntil(com, reply, 0, 1, bound);
    if (count == 0) return {true, 0, false};
    const int needed = std::max(1, DecodedLength(reply[0]));
    count = ReadUntil(com, reply, count, needed, bound);
    if (count < needed) {
        // Cut short by the bound: its rest may be on its way. Taken away as
        // it comes, it cannot pass for the head of the next reply.
        std::uint8_t rest[PACKET_BUFFER_SIZE];
        ReadUntil(com, rest, 0, needed - count, Clock::now() + std::chrono::milliseconds(LATE_REST_WAIT_MS));
        return {true, count, false};
    }
    std::memcpy(packet, reply, static_cast<std::size_t>(count));
    length = DecodedLength(reply[0]);
    return {true, count, true};
}
