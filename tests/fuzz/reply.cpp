// An on-demand reply of arbitrary bytes and length through RequestReply, on a
// real port: a pseudo-terminal whose tracker end answers the request byte,
// the reply cut in two with a pause between the parts, as a USB serial
// adapter passes bytes on in bursts, and bytes already waiting in the port
// before the request goes out.
//
// Input: one byte whose low 5 bits say after how many bytes the reply is cut
// (0: one part) and whose high 3 bits choose the pause; one byte whose value
// mod 31 is the count of bytes waiting before the request; those bytes; then
// the reply.
//
// Exactly one request byte goes out. The bytes that waited never count. A
// reply whose type's decoded length (one byte for a type of no known kind)
// came in time replaces the first that many bytes of the packet and sets the
// length; nothing else changes either. Whatever the timing, a reply that is
// not whole was waited for up to the bound, and the read left none of the
// bytes that had come by then: a read held up past the bound still takes
// them. Whether the parts came in time is only known while neither side, nor
// the kernel passing bytes on, waited long for a processor: on a loaded
// machine a run where one did is held only to the rules that hold whatever
// the timing (a reply taken is the reply's own head, whole; nothing else
// changes the packet), and a reply cut short because the kernel passed its
// rest on only after the bound is no fault when that rest comes afterwards.
#include "serial/COM.h"
#include "tests/support/PortFeed.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"
#include "tracker/Request.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Well after the bound.
constexpr auto LATE = std::chrono::milliseconds(2 * REPLY_BOUND_MS);
// Within the bound, however the machine is loaded.
constexpr std::chrono::microseconds kPauses[8] = {0us, 300us, 1ms, 2ms, 3ms, 4ms, 5ms, LATE};

struct Line {
    PtyTracker tracker;
    TCOM com{nullptr};
    Line()
    {
        if (!com.Open(tracker.SlavePath(), 115200)) std::abort();
    }
};

// How long thread `tid` has waited for a processor so far; 0 where the
// kernel does not tell.
std::chrono::nanoseconds RunDelay(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long onCpu = 0, waited = 0;
    in >> onCpu >> waited;
    return std::chrono::nanoseconds(waited);
}

// Longer than this, a wait for a processor may have moved a part across
// the bound.
constexpr auto DISTURBED = 5ms;

// Takes away what the tracker end wrote and is still on its way, so that the
// next input starts on a quiet line; the bytes taken.
Bytes Settle(TCOM& com)
{
    Bytes taken;
    std::uint8_t bytes[PACKET_BUFFER_SIZE];
    while (com.WaitForInput(5)) {
        DWORD got = 0;
        const int waiting = std::min(com.BytesAvailable(), PACKET_BUFFER_SIZE);
        if (waiting <= 0 || !com.Read(bytes, static_cast<DWORD>(waiting), &got)) std::abort();
        taken.insert(taken.end(), bytes, bytes + got);
    }
    return taken;
}

Bytes gPrevious;

[[noreturn]] void Finding(const char* what, const TReply& reply, int count, bool whole)
{
    std::fprintf(stderr, "reply: %s: count %d, whole %d; expected count %d, whole %d\n", what, reply.count, reply.whole,
                 count, whole);
    std::fprintf(stderr, "the input before:");
    for (const std::uint8_t byte : gPrevious) std::fprintf(stderr, " %02x", byte);
    std::fprintf(stderr, "\n");
    std::abort();
}

// How long one byte takes from the tracker end on a quiet line into the
// port's count: the kernel passes bytes on from a thread of its own, which a
// loaded machine may hold up too. The byte is read away, so the line is
// quiet again.
std::chrono::nanoseconds DeliveryTime(Line& line)
{
    const auto start = std::chrono::steady_clock::now();
    if (!Deliver(line.tracker, {0x55}, [&] { return line.com.BytesAvailable(); })) std::abort();
    const auto time = std::chrono::steady_clock::now() - start;
    std::uint8_t probe = 0;
    DWORD got = 0;
    if (!line.com.Read(&probe, 1, &got) || got != 1 || probe != 0x55) std::abort();
    return time;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Line line;
    // A line left unquiet would show in the next input.
    struct KeepInput {
        const std::uint8_t* data;
        std::size_t size;
        ~KeepInput() { gPrevious.assign(data, data + size); }
    } keep{data, size};
    if (size < 2) return 0;
    const std::size_t cut = data[0] & 0x1F;
    const std::chrono::microseconds pause = kPauses[data[0] >> 5];
    const std::size_t waitingCount = std::min<std::size_t>(data[1] % 31, size - 2);
    const Bytes waiting(data + 2, data + 2 + waitingCount);
    const Bytes answer(data + 2 + waitingCount, data + size);
    if (answer.size() > 2 * PACKET_BUFFER_SIZE) return 0;

    // The packet as the last whole reply left it.
    std::uint8_t packet[PACKET_BUFFER_SIZE];
    std::memset(packet, 0x5A, sizeof packet);
    int length = -7;
    std::uint8_t before[PACKET_BUFFER_SIZE];
    std::memcpy(before, packet, sizeof packet);

    // The line is quiet: the input before left it so.
    const bool slowBefore = DeliveryTime(line) > DISTURBED;
    if (!waiting.empty() && !Deliver(line.tracker, waiting, [] { return line.com.BytesAvailable(); })) std::abort();
    using Clock = std::chrono::steady_clock;
    std::atomic<pid_t> workerTid{0};
    std::chrono::nanoseconds workerDelayAtAnswer{0};
    Clock::time_point answeredAt{};
    line.tracker.StartAnsweringInParts([&](std::size_t n) {
        answeredAt = Clock::now();
        workerDelayAtAnswer = RunDelay(gettid());
        workerTid = gettid();
        return n == 0 && !answer.empty() ? SplitReply(answer, cut, pause) : PtyReply{};
    });
    const pid_t caller = gettid();
    const std::chrono::nanoseconds callerDelay = RunDelay(caller);
    const Clock::time_point asked = Clock::now();
    const TReply reply = RequestReply(line.com, packet, length);
    const auto took = Clock::now() - asked;
    const int leftWaiting = line.com.BytesAvailable();
    const bool callerDisturbed = RunDelay(caller) - callerDelay > DISTURBED;
    if (!WaitUntil([&] { return workerTid != 0; }, 10s)) std::abort();
    const bool workerDisturbed =
        answeredAt - asked > DISTURBED || RunDelay(workerTid) - workerDelayAtAnswer > DISTURBED;
    line.tracker.StopWorker();
    if (line.tracker.RequestBytes() != Bytes{0}) std::abort();
    const Bytes afterwards = Settle(line.com);
    const bool disturbed = slowBefore || callerDisturbed || workerDisturbed || DeliveryTime(line) > DISTURBED;

    // What came within the bound, and what the reply's type needs.
    const bool late = pause == LATE && cut > 0 && cut < answer.size();
    const std::size_t inTime = late ? cut : answer.size();
    const int needed = answer.empty() ? 1 : std::max(1, DecodedLength(answer[0]));
    const bool whole = static_cast<int>(inTime) >= needed;
    const int count = std::min(static_cast<int>(inTime), needed);

    if (!reply.written) std::abort();
    if (!reply.whole && took < std::chrono::milliseconds(REPLY_BOUND_MS))
        Finding("given up early", reply, count, whole);
    if (!reply.whole && leftWaiting > 0) Finding("bytes that came were left", reply, count, whole);
    const bool restPassedOnLate =
        reply.count < count && afterwards.size() >= static_cast<std::size_t>(count - reply.count)
        && std::equal(answer.begin() + reply.count, answer.begin() + count, afterwards.begin());
    if (!disturbed && !restPassedOnLate && (reply.count != count || reply.whole != whole))
        Finding("not what came in time", reply, count, whole);
    if (reply.whole) {
        if (answer.empty() || reply.count != needed || length != DecodedLength(answer[0])) std::abort();
        if (std::memcmp(packet, answer.data(), static_cast<std::size_t>(needed)) != 0) std::abort();
        if (std::memcmp(packet + needed, before + needed, sizeof packet - static_cast<std::size_t>(needed)) != 0) {
            std::abort();
        }
    } else if (reply.count >= needed || length != -7 || std::memcmp(packet, before, sizeof packet) != 0) {
        std::abort();
    }
    return 0;
}
