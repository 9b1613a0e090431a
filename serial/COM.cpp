/*
 * Implements TCOM over the comm-layer calls. Open creates the handle, then reads, edits and writes
 * back the line state and the timeouts, closing and failing at any refused step. Every member
 * takes the recursive PortLock first, so Open's inner Close and Purge, and SetPort's inner Open,
 * re-enter the lock on the same thread. FOpen and FHandle change together under that lock, and
 * each transfer checks FOpen before it uses the handle.
 */
#include "serial/COM.h"

#include "platform/Comm.h"
#include "platform/Handle.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// These are the queue sizes passed to SetupComm, whose result Open does not check.
constexpr DWORD QUEUE_SIZE = 512;

}  // namespace

TCOM::TCOM(TComponent* AOwner) : TComponent(AOwner), FHandle(nullptr), FPort(), FBaudRate(0), FOpen(false) {}

TCOM::~TCOM()
{
    Close();
}

bool TCOM::Open(const AnsiString& port, int baudRate)
{
    std::lock_guard<PortLock> guard(FLock);
    // The old handle is dropped first. FPort and FBaudRate are stored even when the new open
    // fails, so SetBaudRate and SetPort still find them.
    if (FOpen) Close();
    FPort = port;
    FBaudRate = baudRate;

    const HANDLE handle =
        CreateFileA(FPort.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // FOpen is set before configuring so that each Close on a failed step below releases this
    // handle.
    FHandle = handle;
    FOpen = true;

    SetupComm(FHandle, QUEUE_SIZE, QUEUE_SIZE);

    // Without the present state there is nothing to change: give up.
    DCB dcb;
    if (!GetCommState(FHandle, &dcb)) {
        Close();
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(FBaudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
    if (!SetCommState(FHandle, &dcb)) {
        Close();
        return false;
    }

    COMMTIMEOUTS timeouts;
    GetCommTimeouts(FHandle, &timeouts);
    // Under Win32 timeout rules these values give a read 1 ms per byte wanted, so 64 bytes take at
    // most 64 ms. A write gets a fixed 1 ms.
    timeouts.ReadIntervalTimeout = 1;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 1;
    if (!SetCommTimeouts(FHandle, &timeouts)) {
        Close();
        return false;
    }

    // Purge re-enters the lock that this call already holds.
    Purge();
    return true;
}

void TCOM::Close()
{
    std::lock_guard<PortLock> guard(FLock);
    if (FOpen) {
        // Pending transfers end before CloseHandle deletes the port object.
        PurgeComm(FHandle, PURGE_TXABORT | PURGE_RXABORT);
        CloseHandle(FHandle);
    }
    // Both fields are reset even when the port was already closed, so Close can be called any
    // number of times.
    FHandle = nullptr;
    FOpen = false;
}

void TCOM::SetBaudRate(int baudRate)
{
    std::lock_guard<PortLock> guard(FLock);
    FBaudRate = baudRate;
    // While the port is closed, the stored rate waits for the next Open.
    if (!FOpen) return;
    DCB dcb;
    if (!GetCommState(FHandle, &dcb)) return;
    dcb.BaudRate = static_cast<DWORD>(FBaudRate);
    SetCommState(FHandle, &dcb);
}

void TCOM::SetPort(const AnsiString& port)
{
    std::lock_guard<PortLock> guard(FLock);
    // Open re-enters the lock held here and uses the stored rate.
    Open(port, FBaudRate);
}

void TCOM::Purge()
{
    std::lock_guard<PortLock> guard(FLock);
    if (FOpen) PurgeComm(FHandle, PURGE_TXABORT | PURGE_RXABORT);
}

int TCOM::BytesAvailable()
{
    std::lock_guard<PortLock> guard(FLock);
    if (!FOpen) return 0;
    DWORD errors = 0;
    COMSTAT stat;
    // A failed query reads as nothing waiting, and the error flags are not used.
    if (!ClearCommError(FHandle, &errors, &stat)) return 0;
    return static_cast<int>(stat.cbInQue);
}

BYTE TCOM::ReadByte()
{
    std::lock_guard<PortLock> guard(FLock);
    BYTE value = 0;
    if (FOpen) {
        DWORD count = 0;
        // The read's result is not checked. value stays 0 when nothing came, so a received 0 byte
        // looks the same as no byte.
        ReadFile(FHandle, &value, 1, &count, nullptr);
    }
    return value;
}

bool TCOM::WriteByte(const BYTE* value)
{
    std::lock_guard<PortLock> guard(FLock);
    if (!FOpen) return false;
    DWORD written = 0;
    WriteFile(FHandle, value, 1, &written, nullptr);
    // Success is judged by the count written, not by WriteFile's result.
    return written != 0;
}

bool TCOM::Read(void* buffer, DWORD wanted, DWORD* count)
{
    std::lock_guard<PortLock> guard(FLock);
    if (!FOpen) return false;
    // True means only that the port was open, and *count tells how many bytes came.
    ReadFile(FHandle, buffer, wanted, count, nullptr);
    return true;
}

bool TCOM::WaitForInput(int milliseconds)
{
    {
        // Held while the port waits: waiting without it would need the
        // descriptor kept alive against a Close meanwhile. The wait is
        // bounded (the receive thread asks for 1 ms) and the lock is fair,
        // so the window's Open or Close comes next at the latest.
        std::lock_guard<PortLock> guard(FLock);
        if (FOpen) return WaitCommInput(FHandle, static_cast<DWORD>(milliseconds)) != FALSE;
    }
    // This line is reached only when the port is closed. The sleep runs after the lock is
    // released, so other threads can open the port meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return false;
}
