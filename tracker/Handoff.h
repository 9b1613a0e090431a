// The window's side of the stream hand-off, as data work that needs no
// window: take one packet the receive thread posted with WM_PACKET_READY.
#pragma once

#include "platform/WinTypes.h"
#include "tracker/Decode.h"

#include <cstdint>
#include <functional>

class TReceiveThr;

// How long the window waits for the buffer mutex.
inline constexpr DWORD HANDOFF_MUTEX_WAIT_MS = 200;

enum class THandoff {
    // The mutex could not be had in time: nothing was copied or changed,
    // as if the packet had not come.
    Dropped,
    // Not a whole packet (its first byte has no start mark, or fewer bytes
    // were stored than its type's wire length): nothing changed, as if the
    // packet had not come.
    Refused,
    // Taken: `length` holds its type's decoded length, 0 for a type of no
    // known kind; a packet with a length was unpacked into `packet`.
    Taken,
};

// For one WM_PACKET_READY (`stored` its first parameter, `buffer` its
// second): waits up to HANDOFF_MUTEX_WAIT_MS for `mutex`; holding it copies
// the 30 bytes at `buffer` into `raw`, clears the start mark, checks that
// the packet is whole, sets `length` and unpacks into `packet`, then runs
// `whileHeld` (the display, still under the mutex) for every taken packet,
// one with `length` 0 included (it shows nothing, but ends a single shot),
// and releases the mutex. The receive buffer is given back to `receiver` on
// every path, exceptions included, so the thread may fill it again.
THandoff TakePostedPacket(HANDLE mutex, TReceiveThr& receiver, WPARAM stored, LPARAM buffer,
                          std::uint8_t (&raw)[PACKET_BUFFER_SIZE], std::uint8_t (&packet)[PACKET_BUFFER_SIZE],
                          int& length, const std::function<void()>& whileHeld);
