/*
 * Connects a socket within a time bound. ConnectServer makes the socket non-blocking.
 * ConnectWithin then starts the connect, polls until the socket is writable or the deadline
 * passes, and reads SO_ERROR for the outcome. ConnectServer restores the old flags and keeps the
 * connect's errno across the later calls.
 */
#include "forwarding/Connect.h"

#include "forwarding/SocketWait.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

std::chrono::milliseconds ConnectTimeout = CONNECT_TIMEOUT;
bool ConnectNoDelay = CONNECT_NO_DELAY;

namespace {

// Starts the connect without blocking and waits for its outcome.
int ConnectWithin(SOCKET s, const sockaddr_in& addr, std::chrono::milliseconds bound)
{
    // The deadline is taken before the connect, so the bound covers the whole attempt.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
    // A signal during a non-blocking connect leaves it going on, as EINPROGRESS does.
    if (errno != EINPROGRESS && errno != EINTR) return SOCKET_ERROR;
    const int ready = WaitForSocket(s, POLLOUT, deadline);
    if (ready < 0) return SOCKET_ERROR;
    if (ready == 0) {
        errno = ETIMEDOUT;
        return SOCKET_ERROR;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Being writable only means the attempt ended; SO_ERROR tells success (0) from a failure such
    // as a refusal.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return SOCKET_ERROR;
    if (error != 0) {
        errno = error;
        return SOCKET_ERROR;
    }
    return 0;
}

}  // namespace

int ConnectServer(SOCKET s, const sockaddr_in& addr)
{
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return SOCKET_ERROR;
    const int result = ConnectWithin(s, addr, ConnectTimeout);
    // Saved because the fcntl and setsockopt below may overwrite errno.
    const int error = errno;
    ::fcntl(s, F_SETFL, flags);
    if (result == 0 && ConnectNoDelay) {
        const int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    errno = error;
    return result;
}
