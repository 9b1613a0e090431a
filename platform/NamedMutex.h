// The Win32 mutex calls the system code uses to guard its packet buffers:
// create by name, wait with a time-out, release. Process-local: a name is
// shared by the threads of this process only.
#pragma once

#include "platform/Handle.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Every call returns a new handle (a KernelObject, released by CloseHandle).
// Calls with the same name share one mutex for as long as any of their
// handles is open; when the name already exists, bInitialOwner is ignored.
// A nullptr or empty name gives a mutex of its own. The attributes are not
// read: there is nothing to secure or inherit inside one process.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL bInitialOwner, const char* name);

// WAIT_OBJECT_0 once the calling thread owns the mutex, WAIT_TIMEOUT when
// `milliseconds` passed first (0: a try that never blocks; INFINITE: no
// limit), WAIT_FAILED for a handle that is not an open mutex handle.
// Ownership is per thread and recursive: the owner's waits succeed at once
// and each needs its own ReleaseMutex.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Gives up one level of ownership; FALSE when the caller does not own it or
// the handle is not an open mutex handle.
BOOL ReleaseMutex(HANDLE handle);
