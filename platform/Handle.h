// Every platform object behind a HANDLE (a comm port, a named mutex) derives
// from KernelObject, so one CloseHandle can release any of them.
#pragma once

#include "platform/WinTypes.h"

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Releases the platform object behind a handle, whatever its kind; FALSE for
// the null and the invalid handle.
BOOL CloseHandle(HANDLE object);
