// One open port behind a HANDLE: the descriptor, its exclusive claim, the
// time-outs and the DCB fields that have no terminal counterpart.
//
// A terminal is left as it was found: the line settings it had when it was
// opened are put back when it closes, whatever the port changed meanwhile.
// The program's own terminals are never opened as a port.
//
// Reads fetch whatever waits in one system call into a read-ahead buffer
// and hand it out from there: a reader taking one byte at a time would
// otherwise pay the terminal layer's read path per byte. Fetched bytes are
// still the input queue: counted, read first, discarded only by a clear.
// A handle is used by one thread at a time (the port object serialises).
#pragma once

#include "platform/Comm.h"
#include "platform/CommLine.h"

#include <memory>

class CommPort final : public KernelObject {
public:
    // Opens `path` for reading and/or writing without blocking on the line;
    // `exclusive` claims it (flock, and TIOCEXCL on a terminal) and fails
    // when someone else holds it. Fails (EBUSY) on the program's own
    // terminals, before anything of theirs is touched. Null on failure,
    // errno set.
    static std::unique_ptr<CommPort> Open(const std::string& path, bool read, bool write, bool exclusive);
    // Puts the line settings back, drops the claim and closes.
    ~CommPort() override;

    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    bool IsTerminal() const { return FTerminal; }

    bool GetState(DCB& dcb) const;
    bool SetState(const DCB& dcb);
    const COMMTIMEOUTS& Timeouts() const { return FTimeouts; }
    void SetTimeouts(const COMMTIMEOUTS& timeouts) { FTimeouts = timeouts; }
    bool Purge(DWORD flags);
    bool QueueCounts(COMSTAT& stat) const;
    // WaitCommInput on this port.
    bool WaitInput(DWORD milliseconds);

    // ReadFile and WriteFile on this port; `done` is set in every case.
    bool Read(void* buffer, DWORD wanted, DWORD& done);
    bool Write(const void* buffer, DWORD count, DWORD& done);

private:
    CommPort(int fd, bool terminal, bool claimed, bool claimedBefore);

    int FFd;
    bool FTerminal;
    bool FClaimed;
    bool FClaimedBefore;  // the terminal was claimed already (only root opens it then)
    bool FLineSaved = false;
    bool FLineChanged = false;  // SetState ran: the saved settings go back at the close
    CommLineSnapshot FFormerLine;
    // Hands out up to `wanted` read-ahead bytes; their count.
    DWORD TakeAhead(unsigned char* bytes, DWORD wanted);

    COMMTIMEOUTS FTimeouts;
    DCB FKept;  // the fields without a terminal counterpart, as last set
    unsigned char FAhead[4096];
    DWORD FAheadStart = 0;
    DWORD FAheadCount = 0;
    bool FRawLine = false;               // set by SetState: no echo into the output queue
    mutable bool FOutputMayWait = true;  // written since the output queue was last seen empty
};
