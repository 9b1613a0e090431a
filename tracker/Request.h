// The on-demand request, as data work that needs no window: ask the tracker
// for one packet and take its reply when it is whole.
#pragma once

#include "tracker/Decode.h"

#include <cstdint>

class TCOM;

struct TReply {
    int count;  // bytes that came, 0 to PACKET_BUFFER_SIZE
    bool whole; // a new packet: at least its type's decoded length (one
                // byte for a type of no known kind)
};

// Ends pending transfers on the port (queued input stays), writes the
// request byte 0 and reads up to PACKET_BUFFER_SIZE bytes of reply. Only a
// whole reply is copied into `packet` (its bytes as received, the later
// bytes of `packet` left as they were) and sets `length` from its first
// byte; otherwise both keep the last whole packet. With the port closed
// nothing is written or read and the count is 0.
TReply RequestReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length);
