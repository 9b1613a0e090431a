// The few Windows socket calls the forwarding client makes that POSIX has no
// counterpart for. Everything else it calls (socket, connect, send,
// inet_addr, htons) is the POSIX call of the same name and meaning.
#pragma once

#include "platform/WinTypes.h"

// A socket is a descriptor; the client reads it as a signed number.
using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

constexpr WORD MAKEWORD(BYTE low, BYTE high)
{
    return static_cast<WORD>(low | (high << 8));
}

// POSIX sockets need no start-up: fills the record with the version asked
// for and returns 0 (ready); EFAULT without a record. Any number of calls,
// nothing to clean up.
int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData);

// The calling thread's last socket error: errno's value as POSIX numbers it
// (ECONNREFUSED, EMFILE...), not a Winsock WSAE... number.
int WSAGetLastError();

// Closes the socket's descriptor: 0, or SOCKET_ERROR with errno set.
int closesocket(SOCKET s);
