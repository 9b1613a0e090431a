// The connect of "Connect": it holds the window, but only for a bounded time.
#pragma once

#include "platform/Winsock.h"

#include <chrono>
#include <netinet/in.h>

// How long a connect may hold the window before it counts as failed; Linux's
// own attempt would go on for over two minutes.
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{20000};
// The bound in force; CONNECT_TIMEOUT unless a test shortens it.
extern std::chrono::milliseconds ConnectTimeout;
// Whether a connected socket sends each record at once (TCP_NODELAY) rather
// than holding a small record back until the previous one is acknowledged.
inline constexpr bool CONNECT_NO_DELAY = true;
// The choice in force; CONNECT_NO_DELAY unless a benchmark compares.
extern bool ConnectNoDelay;

// Connects the socket to the address, waiting at most ConnectTimeout. 0 when
// connected; SOCKET_ERROR with errno set otherwise (ETIMEDOUT when the bound
// passed, ECONNREFUSED when nothing listens). The socket is left blocking as
// it was; it is not closed.
int ConnectServer(SOCKET s, const sockaddr_in& addr);
