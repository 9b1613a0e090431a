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
#include <time.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A worker's waits are cut into slices this long, so a stop is seen soon.
constexpr int kSliceMs = 10;

[[noreturn]] void Fail(const char* what)
{
    // Carries errno into a std::system_error named after the failing call, so a setup failure
    // throws out of the test.
    throw std::system_error(errno, std::generic_category(), what);
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    // Rounds up by 1 ms so that time still left never reads as 0: 2.7 ms left casts to 2 and
    // returns 3. It returns 0 only once the deadline has passed, which callers take as time up.
    return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count()) + 1;
}

}  // namespace

PtyReply SplitReply(const std::vector<std::uint8_t>& reply, std::size_t at, std::chrono::microseconds pause)
{
    return SplitReply(reply, std::vector<std::size_t>{at}, pause);
}

PtyReply SplitReply(const std::vector<std::uint8_t>& reply, const std::vector<std::size_t>& cuts,
                    std::chrono::microseconds pause)
{
    PtyReply parted{{}, pause};
    std::size_t from = 0;
    for (const std::size_t at : cuts) {
        // Cuts must rise: a cut at or before the previous one, or at or past the end, is skipped.
        // For 8 bytes and cuts {3, 3, 10}, the parts are bytes 0 to 2 and 3 to 7.
        if (at <= from || at >= reply.size()) continue;
        parted.parts.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(from),
                                  reply.begin() + static_cast<std::ptrdiff_t>(at));
        from = at;
    }
    // The remainder is always the last part, so an empty reply still gives one empty part.
    parted.parts.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(from), reply.end());
    return parted;
}

PtyTracker::PtyTracker()
{
    // Non-blocking, so Send, ReadWithin and the worker loops wait with poll under their own
    // deadlines instead of blocking in read or write.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FMaster < 0) Fail("posix_openpt");
    char name[128];
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 || ptsname_r(FMaster, name, sizeof name) != 0) {
        // close may overwrite errno, so the error of the failed call is restored for Fail.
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
    // Stops the worker first, so it does not write to a descriptor already closed.
    CloseMaster();
}

void PtyTracker::CloseMaster()
{
    StopWorker();
    CloseMasterNow();
}

void PtyTracker::CloseMasterNow()
{
    // exchange lets both the worker and the test thread call this while only one of them closes
    // the descriptor; later loops see -1 and stop.
    const int master = FMaster.exchange(-1);
    if (master >= 0) ::close(master);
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
        // EAGAIN means the line is full and EINTR an interrupted call; both wait for room up to
        // the deadline, while any other error fails.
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
        // Never reads past count, so later bytes stay queued for the next call.
        const std::size_t want = std::min(sizeof chunk, count - received.size());
        const ssize_t got = ::read(FMaster, chunk, want);
        if (got > 0) {
            received.insert(received.end(), chunk, chunk + got);
            continue;
        }
        const int wait = MillisecondsLeft(deadline);
        if (wait == 0) break;
        // Checked only after the deadline test, so a missing slave cannot keep the loop past the
        // time given.
        if (got < 0 && errno == EIO) {
            // No slave open at the moment: poll would report a hang-up at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd entry{FMaster, POLLIN, 0};
        // poll returned for something other than input, such as a hang-up; the pause keeps the
        // loop from spinning until the deadline.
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
    // Assignment replaces the constructor's raw flags, turning on canonical mode, echo, CR to NL,
    // 7-bit stripping, parity marking and XON/XOFF. c_cflag is OR-ed instead, adding two stop bits
    // and hardware flow control.
    tio.c_iflag = BRKINT | ICRNL | IXON | IXOFF | IMAXBEL | ISTRIP | PARMRK | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    tio.c_cflag |= CSTOPB | CRTSCTS;
    if (ioctl(FMaster, TCSETS2, &tio) != 0) Fail("TCSETS2");
}

void PtyTracker::StartWorker(std::function<void()> body)
{
    // Any running worker is joined before counters and recorded requests reset, so no old worker
    // counts into the new run.
    StopWorker();
    FWorkerDone = false;
    FWorkerFailed = false;
    FPacketsWritten = 0;
    FBytesWritten = 0;
    FRequestsSeen = 0;
    {
        const std::lock_guard<std::mutex> lock(FRequestLock);
        FRequestBytes.clear();
    }
    FWorkerCpuNs = 0;
    FWorker = std::thread([this, body = std::move(body)] {
        body();
        timespec used{};
        // The CPU time is stored only once the body has returned, so FWorkerCpuNs reads 0 until
        // then.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        FWorkerCpuNs = static_cast<long long>(used.tv_sec) * 1000000000 + used.tv_nsec;
    });
}

void PtyTracker::StopWorker()
{
    // Set before the join so the worker's loops, which check it between waits, end; cleared after
    // so the next worker starts unstopped.
    FStop = true;
    if (FWorker.joinable()) FWorker.join();
    FStop = false;
}

void PtyTracker::StartStream(PacketSource source, StreamOptions options)
{
    StartWorker([this, source = std::move(source), options] { StreamLoop(source, options); });
}

void PtyTracker::StartStream(std::vector<Bytes> packets, StreamOptions options)
{
    StartStream([packets = std::move(packets)](std::size_t n) { return n < packets.size() ? packets[n] : Bytes{}; },
                options);
}

void PtyTracker::StartAnswering(ReplySource replies)
{
    StartAnsweringInParts([replies = std::move(replies)](std::size_t n) {
        Bytes reply = replies(n);
        // An empty reply gives no parts, so nothing is sent for that request.
        return reply.empty() ? PtyReply{} : PtyReply{{std::move(reply)}};
    });
}

void PtyTracker::StartAnsweringInParts(PartedReplySource replies)
{
    StartWorker([this, replies = std::move(replies)] { AnswerLoop(replies); });
}

void PtyTracker::StartAnswering(std::vector<Bytes> replies)
{
    StartAnswering([replies = std::move(replies)](std::size_t n) { return n < replies.size() ? replies[n] : Bytes{}; });
}

PtyTracker::Bytes PtyTracker::RequestBytes() const
{
    const std::lock_guard<std::mutex> lock(FRequestLock);
    return FRequestBytes;
}

void PtyTracker::StreamLoop(PacketSource source, StreamOptions options)
{
    const auto start = Clock::now();
    for (std::size_t n = 0; !FStop; ++n) {
        if (options.packetsPerSecond > 0) {
            // Due times from the start, not from the last write: a late
            // packet does not push back the ones after it.
            const auto due = start
                             + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(n) / options.packetsPerSecond));
            while (!FStop && Clock::now() < due) std::this_thread::sleep_until(std::min(due, Clock::now() + 10ms));
            if (FStop) break;
        }
        const Bytes packet = source(n);
        // The stream ends on an empty packet, a failed write, or the line vanishing at
        // vanishAfterBytes.
        if (packet.empty() || !WriteFromWorker(packet.data(), packet.size(), options.vanishAfterBytes)) break;
        ++FPacketsWritten;
    }
    FWorkerDone = true;
}

void PtyTracker::AnswerLoop(PartedReplySource replies)
{
    std::uint8_t requests[256];
    while (!FStop && FMaster >= 0) {
        const ssize_t got = ::read(FMaster, requests, sizeof requests);
        if (got > 0) {
            // Each byte read is one request: reply n answers the nth byte, so a burst of three
            // bytes gets three replies in turn.
            for (ssize_t i = 0; i < got && !FStop; ++i) {
                {
                    const std::lock_guard<std::mutex> lock(FRequestLock);
                    FRequestBytes.push_back(requests[i]);
                }
                const PtyReply reply = replies(FRequestsSeen);
                bool whole = !reply.parts.empty();
                for (std::size_t part = 0; whole && part < reply.parts.size(); ++part) {
                    // Every part but the first waits for pause first. A stop during a pause or a
                    // failed write leaves whole false, so only replies sent entire are counted,
                    // while the request count advances either way.
                    whole = (part == 0 || PauseFromWorker(reply.pause))
                            && WriteFromWorker(reply.parts[part].data(), reply.parts[part].size(), std::nullopt);
                }
                if (whole) ++FPacketsWritten;
                ++FRequestsSeen;
            }
            continue;
        }
        if (got < 0 && errno == EIO) {
            // No slave open at the moment: poll would report a hang-up at once.
            std::this_thread::sleep_for(1ms);
            continue;
        }
        pollfd entry{FMaster, POLLIN, 0};
        if (poll(&entry, 1, kSliceMs) > 0 && !(entry.revents & POLLIN)) std::this_thread::sleep_for(1ms);
    }
    FWorkerDone = true;
}

bool PtyTracker::PauseFromWorker(std::chrono::microseconds pause)
{
    const auto due = Clock::now() + pause;
    const auto slice = std::chrono::milliseconds(kSliceMs);
    while (!FStop && Clock::now() < due) {
        std::this_thread::sleep_until(std::min<Clock::time_point>(due, Clock::now() + slice));
    }
    return !FStop;
}

bool PtyTracker::WriteFromWorker(const std::uint8_t* data, std::size_t count, std::optional<std::size_t> vanishAt)
{
    std::size_t sent = 0;
    while (sent < count) {
        if (FStop || FMaster < 0) return false;
        std::size_t chunk = count - sent;
        if (vanishAt) {
            if (FBytesWritten >= *vanishAt) {
                CloseMasterNow();
                return false;
            }
            // Capped so a write never passes the limit. With vanishAt 10, 8 bytes already written
            // by the worker and a 5-byte packet, 2 bytes go out, then the master closes and the
            // call fails.
            chunk = std::min(chunk, *vanishAt - FBytesWritten);
        }
        const ssize_t put = ::write(FMaster, data + sent, chunk);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            FBytesWritten += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            // A hard write error marks the worker failed, unlike a full line, which is waited out
            // below.
            FWorkerFailed = true;
            return false;
        }
        // The line is full: the viewer lags behind, or no slave is open.
        pollfd entry{FMaster, POLLOUT, 0};
        if (poll(&entry, 1, kSliceMs) > 0 && !(entry.revents & POLLOUT)) std::this_thread::sleep_for(1ms);
    }
    // A packet that ends exactly at the limit closes the master but still returns true, so it
    // counts as written.
    if (vanishAt && FBytesWritten >= *vanishAt) CloseMasterNow();
    return true;
}
