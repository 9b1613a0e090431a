// The on-demand request, as data work that needs no window: ask the tracker
// for one packet and take its reply when it is whole.
#pragma once

#include "tracker/Decode.h"

#include <cstdint>

class TCOM;

// Time a reply has, from its request on, to come whole: the longest time a
// read of one buffer takes on the port.
inline constexpr int REPLY_BOUND_MS = PACKET_BUFFER_SIZE;
// How long the rest of a reply that the bound cut short is waited for, to be
// dropped: a line that holds bytes back does so for a while.
inline constexpr int LATE_REST_WAIT_MS = 2 * REPLY_BOUND_MS;

struct TReply {
    bool written;  // the request byte went out: the port is open and took it
    int count;     // reply bytes read, 0 to PACKET_BUFFER_SIZE
    bool whole;    // a new packet: its type's decoded length came (one byte
                   // for a type of no known kind)
};

// Drops the bytes still waiting (the rest of an earlier reply that came too
// late), writes the request byte 0 and reads the reply: until it holds its
// type's decoded length, known from its first byte, or REPLY_BOUND_MS after
// the request, whichever comes first; bytes that come in parts within the
// bound make one reply. Only a whole reply is copied into `packet` (its
// bytes as received, the later bytes of `packet` left as they were) and sets
// `length` from its first byte; otherwise both keep the last whole packet.
// The rest of a reply cut short by the bound is waited for (LATE_REST_WAIT_MS
// at most) and dropped, so that it is never read as the head of the next
// reply. With the port closed, or when the request cannot be written,
// nothing is read.
TReply RequestReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length);
