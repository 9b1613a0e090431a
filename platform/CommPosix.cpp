// The default comm layer: handles are CommPort objects.
#include "platform/Comm.h"

#include "platform/CommPort.h"

#include <cerrno>

namespace {

// Null and the invalid handle give null before any cast. A handle to any other KernelObject, such
// as a named mutex, also gives null, because the dynamic_cast fails for anything that is not a
// CommPort.
CommPort* PortOf(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<CommPort*>(static_cast<KernelObject*>(handle));
}

class PosixCommLayer final : public CommLayer {
public:
    HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                       SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition, DWORD /*flagsAndAttributes*/,
                       HANDLE templateFile) override
    {
        // Ports exist already; nothing is created, inherited or copied.
        if (fileName == nullptr || securityAttributes != nullptr || creationDisposition != OPEN_EXISTING
            || templateFile != nullptr) {
            // Any of these asks for something this layer cannot give, so the call fails with the
            // invalid handle, never with null.
            return INVALID_HANDLE_VALUE;
        }
        // Read and write access reach Open as two flags, and the last argument is true only for
        // share mode 0. For example, TCOM's GENERIC_READ | GENERIC_WRITE with share 0 passes true,
        // true, true.
        std::unique_ptr<CommPort> port = CommPort::Open(CommDevicePath(fileName), (desiredAccess & GENERIC_READ) != 0,
                                                        (desiredAccess & GENERIC_WRITE) != 0, shareMode == 0);
        if (!port) return INVALID_HANDLE_VALUE;
        // Ownership passes to the caller. The port lives until CloseHandle deletes it through
        // KernelObject's virtual destructor.
        return static_cast<KernelObject*>(port.release());
    }

    BOOL SetupComm(HANDLE file, DWORD, DWORD) override
    {
        // The driver's queues have sizes of their own.
        CommPort* port = PortOf(file);
        // The queue sizes are not used, and the call succeeds only for a port that is a terminal.
        return port && port->IsTerminal();
    }

    BOOL GetCommState(HANDLE file, DCB* dcb) override
    {
        CommPort* port = PortOf(file);
        // A null dcb fails before the port is asked anything.
        return port && dcb && port->GetState(*dcb);
    }

    BOOL SetCommState(HANDLE file, const DCB* dcb) override
    {
        CommPort* port = PortOf(file);
        return port && dcb && port->SetState(*dcb);
    }

    BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) override
    {
        CommPort* port = PortOf(file);
        // Timeouts are kept only for terminals, and other ports fail here as they do in
        // SetCommTimeouts.
        if (!port || !timeouts || !port->IsTerminal()) return FALSE;
        *timeouts = port->Timeouts();
        return TRUE;
    }

    BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts) override
    {
        CommPort* port = PortOf(file);
        if (!port || !timeouts || !port->IsTerminal()) return FALSE;
        port->SetTimeouts(*timeouts);
        return TRUE;
    }

    BOOL PurgeComm(HANDLE file, DWORD flags) override
    {
        CommPort* port = PortOf(file);
        return port && port->Purge(flags);
    }

    BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat) override
    {
        CommPort* port = PortOf(file);
        COMSTAT counts;
        // Only the queue counts are read and no error flags are gathered, so on success *errors is
        // 0. Either output pointer may be null.
        if (!port || !port->QueueCounts(counts)) return FALSE;
        if (errors) *errors = 0;
        if (stat) *stat = counts;
        return TRUE;
    }

    BOOL WaitCommInput(HANDLE file, DWORD milliseconds) override
    {
        CommPort* port = PortOf(file);
        return port && port->WaitInput(milliseconds);
    }

    BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) override
    {
        // ReadFile and WriteFile share Transfer, and the member pointer picks the CommPort
        // operation to run.
        return Transfer(file, buffer, toRead, read, overlapped, &CommPort::Read);
    }

    BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped) override
    {
        return Transfer(file, buffer, toWrite, written, overlapped, &CommPort::Write);
    }

private:
    // ReadFile and WriteFile alike: the count is 0 first and set in every
    // case; only synchronous transfers into a real buffer are made.
    template <typename Buffer>
    static BOOL Transfer(HANDLE file, Buffer buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped,
                         bool (CommPort::*transfer)(Buffer, DWORD, DWORD&))
    {
        DWORD moved = 0;
        if (done) *done = 0;
        CommPort* port = PortOf(file);
        // Overlapped transfers are refused. A null buffer passes only with a count of 0, so
        // ReadFile(h, nullptr, 0, &n, nullptr) still reaches the port.
        if (!port || overlapped || (!buffer && count)) return FALSE;
        const bool ok = (port->*transfer)(buffer, count, moved);
        // The count is taken from moved whether or not the transfer succeeded.
        if (done) *done = moved;
        return ok;
    }
};

}  // namespace

CommLayer& DefaultCommLayer()
{
    // One layer serves the whole process and is built on the first call. It keeps no state of its
    // own.
    static PosixCommLayer layer;
    return layer;
}
