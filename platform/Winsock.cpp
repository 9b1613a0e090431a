/*
 * Maps three Winsock calls onto POSIX: a start-up that only fills the record, errno as the last
 * error, and close for sockets.
 */
#include "platform/Winsock.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData)
{
    if (!lpWSAData) return EFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = wVersionRequested;
    lpWSAData->wHighVersion = wVersionRequested;
    // Both texts fit their fixed arrays.
    std::strcpy(lpWSAData->szDescription, "POSIX sockets");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    return 0;
}

int WSAGetLastError()
{
    return errno;
}

int closesocket(SOCKET s)
{
    return ::close(s) == 0 ? 0 : SOCKET_ERROR;
}
