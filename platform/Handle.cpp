/*
 * Deletes the object behind any handle through KernelObject's virtual destructor.
 */
#include "platform/Handle.h"

BOOL CloseHandle(HANDLE object)
{
    if (object == nullptr || object == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<KernelObject*>(object);
    return TRUE;
}
