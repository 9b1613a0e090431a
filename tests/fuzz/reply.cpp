// An on-demand reply of arbitrary bytes and length through RequestReply, on a
// real port: a pseudo-terminal whose other end holds the reply. Exactly one
// request byte goes out; at most one buffer of reply bytes is read; only a
// whole reply (at least its type's decoded length, one byte for a type of no
// known kind) replaces the packet and its length, and nothing else does.
#include "serial/COM.h"
#include "tests/support/PortFeed.h"
#include "tests/support/PtyTracker.h"
#include "tracker/Request.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Line {
    PtyTracker tracker;
    TCOM com{nullptr};
    Line()
    {
        if (!com.Open(tracker.SlavePath(), 115200)) std::abort();
    }
};

// Bytes a reply longer than one buffer left behind are not the next reply.
void Drain(TCOM& com)
{
    while (com.BytesAvailable() > 0) com.ReadByte();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Line line;
    constexpr std::size_t longest = 2 * PACKET_BUFFER_SIZE;
    if (size > longest) return 0;

    // The packet as the last whole reply left it.
    std::uint8_t packet[PACKET_BUFFER_SIZE];
    std::memset(packet, 0x5A, sizeof packet);
    int length = -7;
    std::uint8_t before[PACKET_BUFFER_SIZE];
    std::memcpy(before, packet, sizeof packet);

    if (size > 0 && !Deliver(line.tracker, {data, data + size}, [] { return line.com.BytesAvailable(); })) {
        std::abort();
    }
    const TReply reply = RequestReply(line.com, packet, length);

    if (line.tracker.ReadWithin(1, std::chrono::seconds(1)) != std::vector<std::uint8_t>{0}) std::abort();
    if (!line.tracker.ReadWithin(1, std::chrono::milliseconds(0)).empty()) std::abort();

    const auto count = static_cast<int>(std::min<std::size_t>(size, PACKET_BUFFER_SIZE));
    if (reply.count != count) std::abort();
    const bool whole = count > 0 && count >= DecodedLength(data[0]);
    if (reply.whole != whole) std::abort();
    if (whole) {
        if (length != DecodedLength(data[0])) std::abort();
        if (std::memcmp(packet, data, static_cast<std::size_t>(count)) != 0) std::abort();
        if (std::memcmp(packet + count, before + count, sizeof packet - static_cast<std::size_t>(count)) != 0) {
            std::abort();
        }
    } else if (length != -7 || std::memcmp(packet, before, sizeof packet) != 0) {
        std::abort();
    }
    Drain(line.com);
    return 0;
}
