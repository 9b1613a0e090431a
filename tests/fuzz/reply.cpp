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
// length; nothing else changes either.
#include "serial/COM.h"
#include "tests/support/PortFeed.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"
#include "tracker/Request.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// After the bound and well before the wait for a late rest ends.
constexpr auto LATE = std::chrono::milliseconds(REPLY_BOUND_MS + LATE_REST_WAIT_MS / 2);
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

// Takes away what the tracker end wrote and is still on its way, so that the
// next input starts on a quiet line.
void Settle(TCOM& com)
{
    std::uint8_t bytes[PACKET_BUFFER_SIZE];
    while (com.WaitForInput(5)) {
        DWORD got = 0;
        const int waiting = std::min(com.BytesAvailable(), PACKET_BUFFER_SIZE);
        if (waiting <= 0 || !com.Read(bytes, static_cast<DWORD>(waiting), &got)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Line line;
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

    if (!waiting.empty() && !Deliver(line.tracker, waiting, [] { return line.com.BytesAvailable(); })) std::abort();
    line.tracker.StartAnsweringInParts([&](std::size_t n) {
        return n == 0 && !answer.empty() ? SplitReply(answer, cut, pause) : PtyReply{};
    });
    const TReply reply = RequestReply(line.com, packet, length);
    if (!WaitUntil([] { return !line.tracker.RequestBytes().empty(); }, 10s)) std::abort();
    line.tracker.StopWorker();
    if (line.tracker.RequestBytes() != Bytes{0}) std::abort();
    Settle(line.com);

    // What came within the bound, and what the reply's type needs.
    const bool late = pause == LATE && cut > 0 && cut < answer.size();
    const std::size_t inTime = late ? cut : answer.size();
    const int needed = answer.empty() ? 1 : std::max(1, DecodedLength(answer[0]));
    const bool whole = static_cast<int>(inTime) >= needed;
    const int count = std::min(static_cast<int>(inTime), needed);

    if (!reply.written || reply.count != count || reply.whole != whole) std::abort();
    if (whole) {
        if (length != DecodedLength(answer[0])) std::abort();
        if (std::memcmp(packet, answer.data(), static_cast<std::size_t>(count)) != 0) std::abort();
        if (std::memcmp(packet + count, before + count, sizeof packet - static_cast<std::size_t>(count)) != 0) {
            std::abort();
        }
    } else if (length != -7 || std::memcmp(packet, before, sizeof packet) != 0) {
        std::abort();
    }
    return 0;
}
