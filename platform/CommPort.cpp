// The descriptor stays non-blocking for its whole life; reads and writes
// wait with ppoll to the millisecond deadlines the time-outs give.
#include "platform/CommPort.h"

#include "platform/CommLine.h"
#include "platform/CommOwnTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

Deadline After(Clock::time_point start, std::uint64_t milliseconds)
{
    // 0 is no limit; so is anything beyond a century (and it would overflow).
    constexpr std::uint64_t CENTURY_MS = 100ull * 365 * 24 * 3600 * 1000;
    if (milliseconds == 0 || milliseconds > CENTURY_MS) return std::nullopt;
    return start + std::chrono::milliseconds(milliseconds);
}

Deadline Earlier(Deadline a, Deadline b)
{
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until `fd` is ready for `events` or the deadline passes. A hang-up
// or error also counts as ready (the transfer that follows tells what
// remains); `gone` records it.
Wait WaitFor(int fd, short events, Deadline deadline, bool& gone)
{
    for (;;) {
        timespec limit{};
        timespec* limitPtr = nullptr;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) return Wait::TimedOut;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            limit.tv_sec = static_cast<time_t>(ns / 1000000000);
            limit.tv_nsec = static_cast<long>(ns % 1000000000);
            limitPtr = &limit;
        }
        pollfd entry{fd, events, 0};
        const int ready = ppoll(&entry, 1, limitPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (ready == 0) return Wait::TimedOut;
        if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) gone = true;
        return Wait::Ready;
    }
}

// How a wait inside a transfer ends it: not at all while the port is ready;
// a time-out ends it as done, with what went through so far; a failed wait
// fails it.
std::optional<bool> TransferEnd(Wait waited)
{
    if (waited == Wait::Ready) return std::nullopt;
    return waited == Wait::TimedOut;
}

}  // namespace

std::unique_ptr<CommPort> CommPort::Open(const std::string& path, bool read, bool write, bool exclusive)
{
    if (path.empty() || (!read && !write)) {
        errno = path.empty() ? ENOENT : EINVAL;
        return nullptr;
    }
    const int access = (read && write) ? O_RDWR : (read ? O_RDONLY : O_WRONLY);
    const int fd = ::open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const bool terminal = isatty(fd) == 1;
    auto fail = [fd](int error) {
        ::close(fd);
        errno = error;
        return nullptr;
    };
    if (terminal && IsOwnTerminal(fd)) return fail(EBUSY);
    int claimedBefore = 0;
    if (terminal) ioctl(fd, TIOCGEXCL, &claimedBefore);
    // flock holds against root too; TIOCEXCL also keeps out other programs
    // that open the device without taking the lock.
    if (exclusive && (flock(fd, LOCK_EX | LOCK_NB) != 0 || (terminal && ioctl(fd, TIOCEXCL) != 0))) {
        return fail(errno);
    }
    return std::unique_ptr<CommPort>(new CommPort(fd, terminal, exclusive, claimedBefore != 0));
}

CommPort::CommPort(int fd, bool terminal, bool claimed, bool claimedBefore)
    : FFd(fd), FTerminal(terminal), FClaimed(claimed), FClaimedBefore(claimedBefore), FTimeouts{}, FKept{}
{
    FLineSaved = terminal && CommSaveLine(fd, FFormerLine);
}

CommPort::~CommPort()
{
    if (FLineChanged && FLineSaved) CommRestoreLine(FFd, FFormerLine);
    if (FClaimed && FTerminal && !FClaimedBefore) ioctl(FFd, TIOCNXCL);
    ::close(FFd);  // also drops the flock
}

bool CommPort::GetState(DCB& dcb) const
{
    if (!FTerminal) {
        errno = ENOTTY;
        return false;
    }
    DCB state = FKept;
    if (!CommGetLine(FFd, state)) return false;
    dcb = state;
    return true;
}

bool CommPort::SetState(const DCB& dcb)
{
    if (!FTerminal) {
        errno = ENOTTY;
        return false;
    }
    FLineChanged = true;
    if (!CommSetLine(FFd, dcb)) return false;
    FKept = dcb;
    FRawLine = true;
    return true;
}

bool CommPort::Purge(DWORD flags)
{
    if (!FTerminal || (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))) {
        errno = FTerminal ? EINVAL : ENOTTY;
        return false;
    }
    // Transfers are synchronous, so no transfer is pending when this runs:
    // the abort flags have nothing to do and must not touch the queues.
    if (flags & PURGE_RXCLEAR) FAheadCount = 0;
    return CommFlushQueues(FFd, flags & PURGE_RXCLEAR, flags & PURGE_TXCLEAR);
}

bool CommPort::QueueCounts(COMSTAT& stat) const
{
    if (!FTerminal) {
        errno = ENOTTY;
        return false;
    }
    int waiting = 0;
    int unsent = 0;
    if (ioctl(FFd, TIOCINQ, &waiting) != 0) return false;
    // Once the state is set the line is raw (no echo), so the output queue
    // grows only by our writes: seen empty, it stays empty until the next
    // write, and the receive thread's query costs one system call, not two.
    if (FOutputMayWait || !FRawLine) {
        if (ioctl(FFd, TIOCOUTQ, &unsent) != 0) return false;
        FOutputMayWait = unsent > 0;
    }
    stat.cbInQue = static_cast<DWORD>(waiting) + FAheadCount;
    stat.cbOutQue = static_cast<DWORD>(unsent);
    return true;
}

bool CommPort::WaitInput(DWORD milliseconds)
{
    if (!FTerminal) {
        errno = ENOTTY;
        return false;
    }
    if (FAheadCount > 0) return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    bool gone = false;
    Wait waited = Wait::TimedOut;
    if (milliseconds == 0) {
        pollfd entry{FFd, POLLIN, 0};
        if (poll(&entry, 1, 0) < 0) return false;
        waited = entry.revents ? Wait::Ready : Wait::TimedOut;
        gone = entry.revents & (POLLERR | POLLHUP | POLLNVAL);
    } else {
        waited = WaitFor(FFd, POLLIN, deadline, gone);
    }
    if (waited == Wait::Ready && !gone) return true;
    if (waited == Wait::TimedOut) return false;
    // Hung up or failing: poll would return at once on every call.
    std::this_thread::sleep_until(deadline);
    return false;
}

bool CommPort::Read(void* buffer, DWORD wanted, DWORD& done)
{
    done = 0;
    if (wanted == 0) return true;

    const Clock::time_point start = Clock::now();
    const COMMTIMEOUTS t = FTimeouts;
    const bool returnAtOnce =
        t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    const bool returnWithFirst = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD
                                 && t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
    Deadline total;
    if (returnWithFirst) {
        total = After(start, t.ReadTotalTimeoutConstant);
    } else if (!returnAtOnce) {
        total = After(start, std::uint64_t{t.ReadTotalTimeoutMultiplier} * wanted + t.ReadTotalTimeoutConstant);
    }
    const bool intervalLimit = !returnAtOnce && !returnWithFirst && t.ReadIntervalTimeout != 0;

    auto* bytes = static_cast<unsigned char*>(buffer);
    Clock::time_point lastByte = start;
    bool gone = false;
    for (;;) {
        if (FAheadCount == 0) {
            const ssize_t got = ::read(FFd, FAhead, sizeof FAhead);
            if (got > 0) {
                FAheadStart = 0;
                FAheadCount = static_cast<DWORD>(got);
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno != EAGAIN) return false;
            if (got == 0 && !FTerminal) return true;  // end of file
        }
        if (FAheadCount > 0) {
            done += TakeAhead(bytes + done, wanted - done);
            lastByte = Clock::now();
            if (done == wanted || returnWithFirst) return true;
            continue;
        }
        // Nothing waiting (a raw terminal reads 0 then, or EAGAIN).
        if (gone) return false;  // poll said hung up and nothing came: the device is gone
        if (returnAtOnce) return true;
        Deadline deadline = total;
        if (intervalLimit && done > 0) {
            deadline = Earlier(deadline, lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout));
        }
        if (const std::optional<bool> end = TransferEnd(WaitFor(FFd, POLLIN, deadline, gone))) return *end;
    }
}

DWORD CommPort::TakeAhead(unsigned char* bytes, DWORD wanted)
{
    const DWORD taken = std::min(wanted, FAheadCount);
    std::memcpy(bytes, FAhead + FAheadStart, taken);
    FAheadStart += taken;
    FAheadCount -= taken;
    return taken;
}

bool CommPort::Write(const void* buffer, DWORD count, DWORD& done)
{
    done = 0;
    if (count == 0) return true;

    const Deadline deadline = After(Clock::now(), std::uint64_t{FTimeouts.WriteTotalTimeoutMultiplier} * count
                                                      + FTimeouts.WriteTotalTimeoutConstant);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    bool gone = false;
    for (;;) {
        const ssize_t put = ::write(FFd, bytes + done, count - done);
        if (put > 0) {
            FOutputMayWait = true;
            done += static_cast<DWORD>(put);
            if (done == count) return true;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) return false;
        if (gone) return false;
        if (const std::optional<bool> end = TransferEnd(WaitFor(FFd, POLLOUT, deadline, gone))) return *end;
    }
}
