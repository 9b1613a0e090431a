// Termios calls on a pty master act on the slave's settings, so the helper
// sets and reads the viewer side's line without opening it. termios2 reads
// any rate; its header cannot share a file with <termios.h>, hence raw ioctls.
#include "tests/support/PtyTracker.h"

#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count()) + 1;
}

} // namespace

PtyTracker::PtyTracker()
{
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FMaster < 0) Fail("posix_openpt");
    char name[128];
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 || ptsname_r(FMaster, name, sizeof name) != 0) {
        const int error = errno;
        ::close(FMaster);
        errno = error;
        Fail("pseudo-terminal slave");
    }
    FSlavePath = name;

    // A raw line from the start: bytes sent before the viewer configures the
    // port arrive unchanged.
    termios2 tio{};
    if (ioctl(FMaster, TCGETS2, &tio) != 0) Fail("TCGETS2");
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tio.c_cflag |= CS8;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (ioctl(FMaster, TCSETS2, &tio) != 0) Fail("TCSETS2");
}

PtyTracker::~PtyTracker()
{
    CloseMaster();
}

void PtyTracker::CloseMaster()
{
    if (FMaster >= 0) ::close(FMaster);
    FMaster = -1;
}

bool PtyTracker::Send(const std::vector<std::uint8_t>& bytes)
{
    return Send(bytes.data(), bytes.size());
}

bool PtyTracker::Send(const void* bytes, std::size_t count)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::size_t sent = 0;
    while (sent < count) {
        if (FMaster < 0) return false;
        const ssize_t put = ::write(FMaster, data + sent, count - sent);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
        const int wait = MillisecondsLeft(deadline);
        if (wait == 0) return false;
        pollfd entry{FMaster, POLLOUT, 0};
        poll(&entry, 1, wait);
    }
    return true;
}

std::vector<std::uint8_t> PtyTracker::ReadWithin(std::size_t count, std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    std::vector<std::uint8_t> received;
    std::uint8_t chunk[4096];
    while (received.size() < count && FMaster >= 0) {
        const std::size_t want = std::min(sizeof chunk, count - received.size());
        const ssize_t got = ::read(FMaster, chunk, want);
        if (got > 0) {
            received.insert(received.end(), chunk, chunk + got);
            continue;
        }
        const int wait = MillisecondsLeft(deadline);
        if (wait == 0) break;
        if (got < 0 && errno == EIO) {
            // No slave open at the moment: poll would report a hang-up at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd entry{FMaster, POLLIN, 0};
        if (poll(&entry, 1, wait) > 0 && !(entry.revents & POLLIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return received;
}

std::optional<unsigned> PtyTracker::LineSpeed() const
{
    termios2 tio{};
    if (FMaster < 0 || ioctl(FMaster, TCGETS2, &tio) != 0) return std::nullopt;
    return tio.c_ospeed;
}

void PtyTracker::CookLine()
{
    termios2 tio{};
    if (ioctl(FMaster, TCGETS2, &tio) != 0) Fail("TCGETS2");
    tio.c_iflag = BRKINT | ICRNL | IXON | IXOFF | IMAXBEL | ISTRIP | PARMRK | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    tio.c_cflag |= CSTOPB | CRTSCTS;
    if (ioctl(FMaster, TCSETS2, &tio) != 0) Fail("TCSETS2");
}
