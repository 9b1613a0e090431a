// Waiting on a socket until a deadline, for the connect and the close that
// must not hold the window longer than their bounds.
#pragma once

#include "platform/Winsock.h"

#include <chrono>

// Waits until the socket is ready for `events` (poll's bits) or the deadline
// passed; a signal does not end the wait early. 1 when ready (also on an
// error or hang-up condition, which the next call on the socket reports), 0
// when the deadline passed first, -1 with errno when poll failed.
int WaitForSocket(SOCKET s, short events, std::chrono::steady_clock::time_point deadline);
