// The on-demand request, as data work that needs no window: ask the tracker
// for one packet and take its reply when it is whole.
#pragma once

#include "tracker/Decode.h"

#include <chrono>
#include <cstdint>

class TCOM;

// Time a reply has, from its request on, to come whole: the longest time a
// read of one buffer takes on the port.
inline constexpr int REPLY_BOUND_MS = PACKET_BUFFER_SIZE;
// How long the line must have been quiet, after a reply that did not come
// whole, before the next request goes out. The rest of that reply may still
// be on its way, and read after the next request it would pass for the head
// of that one's reply: wireless links and adapters with long latency timers
// pass bytes on 250 ms apart and more. Replies carry no frame, so a rest that
// comes later than this after the bytes before it cannot be told apart.
inline constexpr int QUIET_LINE_MS = 400;
// How often a line that is settling is looked at: what came is read away and
// the quiet time starts again from there.
inline constexpr int QUIET_CHECK_MS = 10;

struct TReply {
    bool written;  // the request byte went out: the port is open and took it
    int count;     // reply bytes read, 0 to PACKET_BUFFER_SIZE
    bool whole;    // a new packet: its type's decoded length came (one byte
                   // for a type of no known kind)
    int settleMs;  // nothing was asked: the line is still settling after a
                   // reply that did not come whole; ask again after this long
};

// One request: drops the bytes still waiting (they came before it), writes
// the request byte 0 and reads its reply (ReadReply) with a bound of
// REPLY_BOUND_MS from the request on. With the port closed, or when the
// request cannot be written, nothing is read.
TReply RequestReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length);

// Reads the reply to a request that went out, until it holds its type's
// decoded length, known from its first byte. Bytes that have come are always
// taken, however late the read gets to them; `bound` only ends the wait for
// bytes still to come, so bytes that come in parts within it make one reply.
// Only a whole reply is copied into `packet` (its bytes as received, the
// later bytes of `packet` left as they were) and sets `length` from its
// first byte; otherwise both keep the last whole packet.
TReply ReadReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length,
                 std::chrono::steady_clock::time_point bound);

// The requests on one line, one after the other. After a reply that did not
// come whole (nothing, or only part of it), the next request goes out only
// once the line has been quiet for QUIET_LINE_MS: whatever comes in the
// meantime is read away and never taken for a reply. Until then a request
// asks nothing and says how soon to try again, so that the caller can wait
// without blocking (the window goes on working in between).
class TRequestLine {
public:
    TReply Request(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length);

    // Still waiting for the line to be quiet.
    bool Settling() const { return FSettling; }

private:
    using Clock = std::chrono::steady_clock;

    // Reads away what came; the milliseconds the line must still stay
    // quiet, 0 once it has been quiet long enough.
    int Settle(TCOM& com);

    bool FSettling = false;
    Clock::time_point FLastHeard;  // the last time bytes were seen, or the end of a reply that was not whole
};
