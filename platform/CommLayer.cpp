// The free comm-port functions forward to the layer in use.
#include "platform/Comm.h"

#include <atomic>

namespace {

// The layer in use, or null for the default one; atomic so a layer installed on one thread is seen
// whole by callers on another (release on install, acquire on use).
std::atomic<CommLayer*> currentLayer{nullptr};

// Resolves the layer anew on every call, so a SetCommLayer between two calls on the same handle
// sends them to different layers.
CommLayer& Layer()
{
    CommLayer* layer = currentLayer.load(std::memory_order_acquire);
    return layer ? *layer : DefaultCommLayer();
}

}  // namespace

// Installs `layer` (null brings back the default) and returns the one it replaces, never null: the
// default when none had been set, so passing the result back later restores the former routing.
CommLayer* SetCommLayer(CommLayer* layer)
{
    CommLayer* previous = currentLayer.exchange(layer, std::memory_order_acq_rel);
    return previous ? previous : &DefaultCommLayer();
}

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    // Each free function keeps its Win32 signature and hands every argument over unchanged; the
    // result and any error are the layer's.
    return Layer().CreateFileA(fileName, desiredAccess, shareMode, securityAttributes, creationDisposition,
                               flagsAndAttributes, templateFile);
}

BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue)
{
    return Layer().SetupComm(file, inQueue, outQueue);
}

BOOL GetCommState(HANDLE file, DCB* dcb)
{
    return Layer().GetCommState(file, dcb);
}

BOOL SetCommState(HANDLE file, const DCB* dcb)
{
    return Layer().SetCommState(file, dcb);
}

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts)
{
    return Layer().GetCommTimeouts(file, timeouts);
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts)
{
    return Layer().SetCommTimeouts(file, timeouts);
}

BOOL PurgeComm(HANDLE file, DWORD flags)
{
    return Layer().PurgeComm(file, flags);
}

BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat)
{
    return Layer().ClearCommError(file, errors, stat);
}

BOOL WaitCommInput(HANDLE file, DWORD milliseconds)
{
    return Layer().WaitCommInput(file, milliseconds);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped)
{
    return Layer().ReadFile(file, buffer, toRead, read, overlapped);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped)
{
    return Layer().WriteFile(file, buffer, toWrite, written, overlapped);
}
