// The comm-port calls and structures the serial port object uses, with the
// names and meanings of the Windows communications interface, implemented on
// POSIX terminals. Every call goes through one replaceable CommLayer, so a
// test can wrap the real one, count calls and make one of them refuse.
#pragma once

#include "platform/Handle.h"
#include "platform/WinTypes.h"

#include <string>
#include <string_view>

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// CreateFileA
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD OPEN_EXISTING = 3;

// DCB::Parity
inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;

// DCB::StopBits
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;

// DCB::fDtrControl
inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;

// DCB::fRtsControl
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// PurgeComm
inline constexpr DWORD PURGE_TXABORT = 0x1;
inline constexpr DWORD PURGE_RXABORT = 0x2;
inline constexpr DWORD PURGE_TXCLEAR = 0x4;
inline constexpr DWORD PURGE_RXCLEAR = 0x8;

// Line settings of a port. The line fields (rate, frame, flow control, the
// XON/XOFF characters, the RTS and DTR lines) come from and go to the
// terminal; the others have no terminal counterpart and are kept per handle.
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;
    DWORD fBinary : 1 = 1;
    DWORD fParity : 1 = 0;
    DWORD fOutxCtsFlow : 1 = 0;
    DWORD fOutxDsrFlow : 1 = 0;
    DWORD fDtrControl : 2 = DTR_CONTROL_ENABLE;
    DWORD fDsrSensitivity : 1 = 0;
    DWORD fTXContinueOnXoff : 1 = 0;
    DWORD fOutX : 1 = 0;
    DWORD fInX : 1 = 0;
    DWORD fErrorChar : 1 = 0;
    DWORD fNull : 1 = 0;
    DWORD fRtsControl : 2 = RTS_CONTROL_ENABLE;
    DWORD fAbortOnError : 1 = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;

    friend bool operator==(const DCB&, const DCB&) = default;
};

// Milliseconds; see ReadFile and WriteFile.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;

    friend bool operator==(const COMMTIMEOUTS&, const COMMTIMEOUTS&) = default;
};

struct COMSTAT {
    DWORD cbInQue = 0;   // received bytes waiting to be read
    DWORD cbOutQue = 0;  // bytes written, not yet sent
};

// Never defined: only null pointers are taken (no security attributes, no
// overlapped transfers).
struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// The calls behind the free functions below, same arguments and results.
class CommLayer {
public:
    virtual ~CommLayer() = default;

    virtual HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                               SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                               DWORD flagsAndAttributes, HANDLE templateFile) = 0;
    virtual BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue) = 0;
    virtual BOOL GetCommState(HANDLE file, DCB* dcb) = 0;
    virtual BOOL SetCommState(HANDLE file, const DCB* dcb) = 0;
    virtual BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL WaitCommInput(HANDLE file, DWORD milliseconds) = 0;
    virtual BOOL PurgeComm(HANDLE file, DWORD flags) = 0;
    virtual BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat) = 0;
    virtual BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) = 0;
    virtual BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped) = 0;
};

// The POSIX implementation, in use unless a test replaced it.
CommLayer& DefaultCommLayer();

// Puts `layer` in use (nullptr: the default) and returns the one in use
// before. Meant for tests, while no port call is running.
CommLayer* SetCommLayer(CommLayer* layer);

// The device path a port name opens: "COM1".."COM9" in any case, also with
// the "\\.\" prefix, are /dev/ttyS0../dev/ttyS8; any other name is a path,
// used unchanged.
std::string CommDevicePath(std::string_view name);

// Opens an existing port (or file) by name. Share mode 0 claims it for this
// handle alone: a claimed port fails to open. Every transfer is synchronous.
// Fails with INVALID_HANDLE_VALUE. CloseHandle (platform/Handle.h) releases
// the port, as it does every other handle.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Queue sizes are the driver's own; succeeds on a port.
BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue);

// Fail on anything that is not a terminal. SetCommState refuses a rate of 0
// or above 2^31-1 (a negative signed rate), a frame or a kind of flow control
// the terminal cannot do, and then leaves the line as it was.
BOOL GetCommState(HANDLE file, DCB* dcb);
BOOL SetCommState(HANDLE file, const DCB* dcb);

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts);

// The abort flags end nothing (transfers are synchronous) and never discard
// queued bytes; the clear flags empty the queues.
BOOL PurgeComm(HANDLE file, DWORD flags);

// Line errors are not tracked: *errors is 0. Fails when the device is gone.
BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat);

// Waits until received bytes wait in the input queue or `milliseconds`
// passed, whichever comes first (0: looks once); TRUE when bytes wait. A
// port that is hung up or fails can signal nothing and would end every wait
// at once: the call then waits out its time and returns FALSE, so a caller
// that polls in a loop does not spin. FALSE at once for a handle that is no
// open port.
BOOL WaitCommInput(HANDLE file, DWORD milliseconds);

// *read is 0 first. A read of N bytes ends when N arrived; when, after the
// first byte, more than ReadIntervalTimeout ms pass without the next (0: no
// interval limit); or ReadTotalTimeoutMultiplier * N +
// ReadTotalTimeoutConstant ms after it began (0: no total limit). An interval
// of MAXDWORD with both total values 0 returns at once with what is waiting;
// with a multiplier of MAXDWORD and a constant between, it waits up to the
// constant for the first bytes and returns with them. A time-out is success.
// Fails when the device is gone.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);

// *written is 0 first. Ends when all is written, or
// WriteTotalTimeoutMultiplier * N + WriteTotalTimeoutConstant ms after it
// began (0: no limit), which is success with the count written so far.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);
