// The line state of a terminal descriptor in DCB terms. Kept apart from the
// rest of the port code because it works with the kernel's termios2 (any
// rate), whose header cannot share a file with <termios.h>.
#pragma once

#include "platform/Comm.h"

// Fills the line fields of `dcb` (rate, frame, flow control, XON/XOFF
// characters, RTS and DTR) and leaves the others. Fails (errno set) on a
// descriptor that is not a terminal or whose device is gone.
bool CommGetLine(int fd, DCB& dcb);

// Applies the line fields of `dcb` as a raw line: receiver on, modem status
// lines ignored, zero bytes and breaks passed as data, no character
// processing. Refuses (EINVAL) what the terminal cannot do, checked before
// anything changes; a failure part-way restores the former settings.
bool CommSetLine(int fd, const DCB& dcb);

// Discards what waits in the input and/or output queue.
bool CommFlushQueues(int fd, bool input, bool output);
