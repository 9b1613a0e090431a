// The on-demand request against a pseudo-terminal tracker that answers the
// request byte: which replies become the window's packet.
#include "tracker/Request.h"

#include "serial/COM.h"
#include "tests/support/Packer.h"
#include "tests/support/PortFeed.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;
using Buffer = std::array<std::uint8_t, PACKET_BUFFER_SIZE>;

// A pause that makes a rest late: halfway between the bound and the end of
// the wait for a late rest.
constexpr auto LATE = std::chrono::milliseconds(REPLY_BOUND_MS + LATE_REST_WAIT_MS / 2);

const Bytes kGaze = GazeRecord(NumberedGaze(0x12345));
const Bytes kTarget = NumberedTargetRecord(0x0102);
const Bytes kUncalibrated = NumberedUncalibratedRecord(0xFEDC);

Bytes Front(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

Bytes Joined(const PtyReply& reply)
{
    Bytes bytes;
    for (const Bytes& part : reply.parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// The port and the tracker end that answers its requests.
struct Line {
    PtyTracker tracker;
    TCOM com{nullptr};
    std::uint8_t packet[PACKET_BUFFER_SIZE];
    int length = 77;

    Line()
    {
        std::memset(packet, 0x33, sizeof packet);
        EXPECT_TRUE(com.Open(tracker.SlavePath(), 115200));
    }
    void Answer(std::vector<PtyReply> replies)
    {
        tracker.StartAnsweringInParts(
            [replies = std::move(replies)](std::size_t n) { return n < replies.size() ? replies[n] : PtyReply{}; });
    }
    TReply Request() { return RequestReply(com, packet, length); }
    // The packet as a whole reply of `bytes` leaves it.
    static Buffer After(const Bytes& bytes, int count)
    {
        Buffer expected;
        expected.fill(0x33);
        std::copy(bytes.begin(), bytes.begin() + count, expected.begin());
        return expected;
    }
};

struct RequestCase {
    std::string name;
    PtyReply reply;  // the tracker's answer to the request byte
    int count;
    bool whole;
    int length;  // after a whole reply
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestReplies : public ::testing::TestWithParam<RequestCase> {};

// A whole reply is copied as received, up to its type's decoded length, the
// later bytes of the window's packet kept; anything less leaves packet and
// length as the last whole packet left them.
TEST_P(RequestReplies, OnlyAWholeReplyBecomesThePacket)
{
    const RequestCase& c = GetParam();
    Line line;
    line.Answer({c.reply});
    const TReply reply = line.Request();
    ASSERT_TRUE(WaitUntil([&] { return line.tracker.RequestsSeen() == 1; }, 10s));
    line.tracker.StopWorker();

    EXPECT_TRUE(reply.written);
    EXPECT_EQ(reply.count, c.count);
    EXPECT_EQ(reply.whole, c.whole);
    EXPECT_EQ(line.tracker.RequestBytes(), Bytes{0x00}) << "one request byte 0";
    EXPECT_EQ(std::to_array(line.packet), Line::After(Joined(c.reply), c.whole ? c.count : 0));
    EXPECT_EQ(line.length, c.whole ? c.length : 77);
}

std::vector<RequestCase> Cases()
{
    std::vector<RequestCase> cases = {
        {"Gaze", {{kGaze}}, 8, true, NORMAL_LENGTH},
        {"TargetPoint", {{kTarget}}, 7, true, TARGET_POINT_LENGTH},
        {"Uncalibrated", {{kUncalibrated}}, 18, true, UNCALIBRATED_LENGTH},
        {"LongerThanItsType", {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}, 8, true, NORMAL_LENGTH},
        {"UnknownTypeOneByte", {{{0x05}}}, 1, true, 0},
        {"StartMarkIsUnknown", {{{0x80, 1, 2}}}, 1, true, 0},
        {"GazeOneShort", {{Front(kGaze, 7)}}, 7, false, 0},
        {"UncalibratedHalf", {{Front(kUncalibrated, 9)}}, 9, false, 0},
        {"TargetTypeOnly", {{{0x01}}}, 1, false, 0},
        {"NoReply", {}, 0, false, 0},
        // Bytes passed on in bursts: the parts within the bound make one reply.
        {"UncalibratedAfter9By5ms", SplitReply(kUncalibrated, 9, 5ms), 18, true, UNCALIBRATED_LENGTH},
        {"TargetPointAfter6By3ms", SplitReply(kTarget, 6, 3ms), 7, true, TARGET_POINT_LENGTH},
        // The rest after the bound: no reply.
        {"GazeRestLate", SplitReply(kGaze, 4, LATE), 4, false, 0},
    };
    for (std::size_t at = 1; at < NORMAL_LENGTH; ++at) {
        const auto pause = std::chrono::milliseconds(2 + at % 4);
        cases.push_back({"GazeAfter" + std::to_string(at) + "By" + std::to_string(pause.count()) + "ms",
                         SplitReply(kGaze, at, pause), 8, true, NORMAL_LENGTH});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RequestReplies, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// The rest of a reply that came after the bound is no reply, and never the
// head of the next one: a gaze sample's rest that starts with a zero byte
// would pass as the type of a gaze sample.
TEST(RequestReply, ALateRestIsNeverTheHeadOfTheNextReply)
{
    Line line;
    const Bytes first = GazeRecord(NumberedGaze(1));
    const Bytes second = GazeRecord(NumberedGaze(2));
    const Bytes third = GazeRecord(NumberedGaze(3));
    const Bytes fourth = GazeRecord(NumberedGaze(4));
    ASSERT_EQ(first[4], 0) << "the rest after 4 bytes starts as a gaze sample";
    ASSERT_EQ(third[1], 0) << "the rest after 1 byte starts as a gaze sample";
    line.Answer({SplitReply(first, 4, LATE), {{second}}, SplitReply(third, 1, LATE), {{fourth}}});

    EXPECT_FALSE(line.Request().whole);
    EXPECT_TRUE(line.Request().whole);
    EXPECT_EQ(std::to_array(line.packet), Line::After(second, 8));
    EXPECT_FALSE(line.Request().whole);
    EXPECT_TRUE(line.Request().whole);
    EXPECT_EQ(std::to_array(line.packet), Line::After(fourth, 8));
    line.tracker.StopWorker();
    EXPECT_EQ(line.tracker.RequestBytes(), Bytes(4, 0x00));
}

// What waits in the port before the request came before it: it is dropped,
// and the reply is read from its own first byte.
TEST(RequestReply, BytesWaitingBeforeTheRequestAreDropped)
{
    Line line;
    ASSERT_TRUE(Deliver(line.tracker, {0, 1, 2, 3}, [&] { return line.com.BytesAvailable(); }));
    line.Answer({{{kGaze}}});
    const TReply reply = line.Request();
    EXPECT_TRUE(reply.whole);
    EXPECT_EQ(reply.count, 8);
    EXPECT_EQ(std::to_array(line.packet), Line::After(kGaze, 8));
}

// With the port closed nothing is written or read.
TEST(RequestReply, AClosedPortAsksNothing)
{
    PtyTracker tracker;
    TCOM com{nullptr};
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    com.Close();

    std::uint8_t packet[PACKET_BUFFER_SIZE] = {};
    int length = 8;
    const TReply reply = RequestReply(com, packet, length);
    EXPECT_FALSE(reply.written);
    EXPECT_EQ(reply.count, 0);
    EXPECT_FALSE(reply.whole);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(std::to_array(packet), Buffer{});
    EXPECT_EQ(tracker.ReadWithin(1, 20ms), Bytes{});
}

}  // namespace
