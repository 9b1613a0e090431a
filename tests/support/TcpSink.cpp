/*
 * Runs a loopback TCP sink whose one background thread polls a wake pipe, the listener and every
 * open connection, accepting connections and appending received bytes under a single mutex.
 * Test-thread calls change a flag under that lock, write a byte to the wake pipe and block on a
 * condition variable until the thread's done counter reaches their ticket. The thread applies a
 * close-all, publishes the counter, and returns once quit is set. FullListener fills a
 * zero-backlog listener with nonblocking connects until one hangs, and ClosedLoopbackPort hands
 * out a port whose listener was just closed.
 */
#include "tests/support/TcpSink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what)
{
    // errno is read when the exception is built, so a caller that closes descriptors first must
    // save and restore errno, as Listen and FullListener do.
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

// A listening socket on 127.0.0.1 at a port the kernel picks; its port.
int Listen(int backlog, int receiveBuffer, std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    // Inherited by the accepted connections; must be set before listen.
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Port 0 lets the kernel pick an ephemeral port; getsockname then writes the chosen one back
    // into addr.
    sockaddr_in addr = Loopback(0);
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // close may change errno, so it is saved and restored for the exception to report the
        // bind, listen or getsockname failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("listen on 127.0.0.1");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

TcpSink::TcpSink(int receiveBuffer)
{
    FListener = Listen(16, receiveBuffer, FPort);
    // A nonblocking pipe lets Run drain it until empty without blocking, and keeps Command's write
    // from blocking when the pipe is full; a byte already pending wakes the thread anyway.
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(FListener);
        Fail("pipe2");
    }
    // The thread starts only once the listener and the pipe exist, since Run uses both at once.
    FThread = std::thread([this] { Run(); });
}

TcpSink::~TcpSink()
{
    // Quit goes through Command, so the thread has seen it and returned before join is called.
    Command([this] { FQuit = true; });
    FThread.join();
    for (Connection& c : FConnections)
        if (c.fd >= 0) ::close(c.fd);
    ::close(FListener);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

int TcpSink::Connections() const
{
    std::lock_guard lock(FLock);
    return static_cast<int>(FConnections.size());
}

std::vector<std::uint8_t> TcpSink::Bytes(int connection) const
{
    std::lock_guard lock(FLock);
    // at throws std::out_of_range for an index outside 0 to Connections() - 1.
    return FConnections.at(static_cast<std::size_t>(connection)).bytes;
}

std::size_t TcpSink::TotalBytes() const
{
    std::lock_guard lock(FLock);
    std::size_t total = 0;
    for (const Connection& c : FConnections) total += c.bytes.size();
    return total;
}

bool TcpSink::Ended(int connection) const
{
    std::lock_guard lock(FLock);
    return FConnections.at(static_cast<std::size_t>(connection)).ended;
}

void TcpSink::Stall()
{
    Command([this] { FStalled = true; });
}

void TcpSink::Resume()
{
    Command([this] { FStalled = false; });
}

void TcpSink::CloseConnections()
{
    Command([this] { FCloseAll = true; });
}

void TcpSink::Command(const std::function<void()>& change)
{
    std::unique_lock lock(FLock);
    change();
    // Tickets only rise: with FCommands now 3, the wait ends once the thread sets FCommandsDone to
    // 3 or more at the top of its loop.
    const unsigned ticket = ++FCommands;
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(FWake[1], &wake, 1);
    FDone.wait(lock, [&] { return FCommandsDone >= ticket; });
}

void TcpSink::Run()
{
    std::vector<pollfd> watch;
    std::uint8_t chunk[65536];
    std::unique_lock lock(FLock);
    for (;;) {
        if (FCloseAll) {
            for (Connection& c : FConnections)
                if (c.fd >= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                }
            FCloseAll = false;
        }
        // Each command counted so far has its flag set before this point under the same lock, so
        // all of them are acted on by the time it is published.
        FCommandsDone = FCommands;
        FDone.notify_all();
        if (FQuit) return;

        // Slots 0 and 1 are always the pipe and the listener, so connections start at index 2
        // below; while stalled no connection is watched and its data stays in the kernel.
        watch.assign({{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}});
        for (const Connection& c : FConnections)
            if (c.fd >= 0 && !FStalled) watch.push_back({c.fd, POLLIN, 0});
        lock.unlock();
        ::poll(watch.data(), watch.size(), -1);
        char drain[64];
        while (::read(FWake[0], drain, sizeof drain) > 0) {
        }
        int accepted = -1;
        // At most one connection is accepted per pass; any still queued makes the next poll return
        // at once.
        if (watch[1].revents & POLLIN) accepted = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        lock.lock();

        if (accepted >= 0) FConnections.push_back({accepted, {}, false});
        for (std::size_t i = 2; i < watch.size(); ++i) {
            if (!watch[i].revents) continue;
            for (Connection& c : FConnections) {
                if (c.fd != watch[i].fd) continue;
                // Reading under the lock keeps the bytes and their count in step for
                // the test; a read of ready data does not block.
                const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (got > 0) {
                    c.bytes.insert(c.bytes.end(), chunk, chunk + got);
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    c.ended = true;
                    ::close(c.fd);
                    c.fd = -1;
                }
            }
        }
    }
}

FullListener::FullListener()
{
    // Backlog 0: the kernel queues one finished handshake (or very few)
    // and drops every later one once the queue is full.
    FListener = Listen(0, 0, FPort);
    const sockaddr_in addr = Loopback(FPort);
    // A connect that succeeds at once leaves room in the queue, so the next filler is tried.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        FFillers.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) continue;
        if (errno != EINPROGRESS) break;
        pollfd watch = {fd, POLLOUT, 0};
        // A connect that stays unanswered this long means the queue is full.
        if (::poll(&watch, 1, 200) == 0) return;
    }
    // Reached only when all 16 connects were answered or a socket or connect call failed.
    const int error = errno;
    CloseAll();
    errno = error;
    Fail("fill a listener's backlog");
}

FullListener::~FullListener()
{
    CloseAll();
}

void FullListener::CloseAll()
{
    for (int fd : FFillers) ::close(fd);
    FFillers.clear();
    ::close(FListener);
}

std::uint16_t ClosedLoopbackPort()
{
    std::uint16_t port = 0;
    ::close(Listen(1, 0, port));
    return port;
}
