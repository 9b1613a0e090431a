// The serial port object: the system's only access to the serial port. It
// opens one port by name at a baud rate with fixed line settings (8 data
// bits, no parity, one stop bit, no flow control), and reads and writes with
// short time-outs (a read waits at most 1 ms per byte wanted, a write 1 ms).
// Failures show only as false or 0; nothing is thrown.
//
// The receive thread calls BytesAvailable and ReadByte while the window's
// thread calls the rest; every operation holds the object's own lock, so the
// port is never used while another thread opens, reconfigures or closes it.
#pragma once

#include "platform/WinTypes.h"
#include "serial/PortLock.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

class TCOM : public TComponent {
public:
    explicit TCOM(TComponent* AOwner);
    // Closes the port as Close does.
    ~TCOM() override;

    // Closes the port if open, stores name and rate (whatever follows), then
    // opens and configures the port; true when it is open.
    bool Open(const AnsiString& port, int baudRate);
    void Close();
    // Stores the rate; an open port takes it at once, a closed one at the
    // next SetPort.
    void SetBaudRate(int baudRate);
    // Opens the named port at the stored rate; the result is dropped.
    void SetPort(const AnsiString& port);
    // Ends pending transfers; bytes already received stay queued.
    void Purge();
    // Received bytes waiting; 0 when closed or when the query fails.
    int BytesAvailable();
    // The next byte, or 0 when closed or nothing came within 1 ms.
    BYTE ReadByte();
    // Waits until received bytes wait or `milliseconds` passed; true when
    // they wait. A closed or hung-up port waits out the time. Holds the lock
    // while it waits, so Open, Close and the rest wait at most that long.
    bool WaitForInput(int milliseconds);
    // True when the byte was written within 1 ms.
    bool WriteByte(const BYTE* value);
    // Reads up to `wanted` bytes into `buffer` (1 ms per byte at most, less
    // when the sender pauses) and sets *count to how many came; bytes beyond
    // keep their contents. False, touching nothing, when the port is closed.
    bool Read(void* buffer, DWORD wanted, DWORD* count);

private:
    HANDLE FHandle;
    AnsiString FPort;
    int FBaudRate;
    bool FOpen;
    PortLock FLock;
};
