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

// Every setting of a terminal line that the port code may change: the whole
// termios2 (flags, control characters, both rates of any value) and the RTS
// and DTR lines where the device has them. Opaque here: termios2 is only
// seen by CommLine.cpp.
struct CommLineSnapshot {
    alignas(8) unsigned char termios[64];
    int modemLines = 0;
    bool hasModemLines = false;
};

// Reads the line's settings as they are now; fails (errno set) on a
// descriptor that is not a terminal.
bool CommSaveLine(int fd, CommLineSnapshot& snapshot);

// Puts the saved settings back at once (not after the output drained: a
// reader that never drains it would hold the close forever).
bool CommRestoreLine(int fd, const CommLineSnapshot& snapshot);

// Discards what waits in the input and/or output queue.
bool CommFlushQueues(int fd, bool input, bool output);
