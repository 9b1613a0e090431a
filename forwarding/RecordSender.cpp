#include "forwarding/RecordSender.h"

#include "forwarding/SocketWait.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace {

// The part of a committed record the kernel has not yet taken. One at most:
// there is one connection at a time.
struct Remainder {
    SOCKET socket = INVALID_SOCKET;
    char bytes[NET_RECORD_SIZE] = {};
    std::size_t sent = 0;

    std::size_t Left() const { return socket == INVALID_SOCKET ? 0 : NET_RECORD_SIZE - sent; }
};

Remainder Pending;

// One send that neither blocks nor raises SIGPIPE on a connection the server
// closed.
ssize_t SendNow(SOCKET s, const char* data, std::size_t count)
{
    for (;;) {
        const ssize_t sent = ::send(s, data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0 || errno != EINTR) return sent;
    }
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Sends what the kernel takes now of the waiting remainder: true once none
// is left; false while some waits (errno EAGAIN) or when the send failed.
bool FlushRemainder()
{
    const ssize_t sent = SendNow(Pending.socket, Pending.bytes + Pending.sent, Pending.Left());
    if (sent < 0) return false;
    Pending.sent += static_cast<std::size_t>(sent);
    if (Pending.Left() > 0) {
        errno = EAGAIN;
        return false;
    }
    Pending = {};
    return true;
}

}  // namespace

int SendRecord(SOCKET s, const char (&record)[NET_RECORD_SIZE])
{
    if (Pending.socket != INVALID_SOCKET && Pending.socket != s) Pending = {};
    if (Pending.Left() > 0 && !FlushRemainder()) {
        // A connection that failed will not take the rest either.
        if (!WouldBlock(errno)) Pending = {};
        return SOCKET_ERROR;
    }
    const ssize_t sent = SendNow(s, record, NET_RECORD_SIZE);
    if (sent <= 0) {
        if (sent == 0) errno = EAGAIN;
        return SOCKET_ERROR;
    }
    if (static_cast<std::size_t>(sent) < NET_RECORD_SIZE) {
        Pending.socket = s;
        std::memcpy(Pending.bytes, record, NET_RECORD_SIZE);
        Pending.sent = static_cast<std::size_t>(sent);
    }
    return static_cast<int>(NET_RECORD_SIZE);
}

std::size_t RecordRemainder(SOCKET s)
{
    return Pending.socket == s ? Pending.Left() : 0;
}

void ForgetRemainder()
{
    Pending = {};
}

void CloseServer(SOCKET s)
{
    if (Pending.socket == s) {
        const auto deadline = std::chrono::steady_clock::now() + CLOSE_FLUSH_BOUND;
        while (!FlushRemainder() && WouldBlock(errno) && WaitForSocket(s, POLLOUT, deadline) > 0) {
        }
        Pending = {};
    }
    closesocket(s);
}
