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
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;
using Buffer = std::array<std::uint8_t, PACKET_BUFFER_SIZE>;

// A pause that makes a rest late: well after the bound.
constexpr auto LATE = std::chrono::milliseconds(2 * REPLY_BOUND_MS);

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
    TReply Request() { return requests.Request(com, packet, length); }
    // Asks until `count` requests went out, waiting as told while the line
    // settles; the packets of the whole replies, in order.
    std::vector<Buffer> AskUntil(std::size_t count)
    {
        std::vector<Buffer> taken;
        for (std::size_t asked = 0; asked < count;) {
            const TReply reply = Request();
            asked += reply.written ? 1 : 0;
            if (reply.whole) taken.push_back(std::to_array(packet));
            if (reply.settleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.settleMs));
        }
        return taken;
    }
    TRequestLine requests;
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

// A reply that came whole before the read got to it is whole, however late
// the read: a window thread held up past the bound (a loaded machine, a slow
// repaint, a stop signal) must not throw it away. Only bytes that have not
// come are no longer waited for.
TEST(ReadReply, BytesThatCameAreTakenAfterTheBound)
{
    const struct {
        Bytes waiting;
        int count;
        bool whole;
    } cases[] = {
        {kGaze, 8, true},
        {kUncalibrated, 18, true},
        {Front(kUncalibrated, 11), 11, false},
    };
    for (const auto& c : cases) {
        Line line;
        ASSERT_TRUE(Deliver(line.tracker, c.waiting, [&] { return line.com.BytesAvailable(); }));
        const TReply reply =
            ReadReply(line.com, line.packet, line.length, std::chrono::steady_clock::now() - REPLY_BOUND_MS * 1ms);
        EXPECT_EQ(reply.count, c.count);
        EXPECT_EQ(reply.whole, c.whole);
        EXPECT_EQ(std::to_array(line.packet), Line::After(c.waiting, c.whole ? c.count : 0));
    }
}

// The rest of a reply that did not come whole is never the head of the next
// one, in however many parts and however late it comes within the quiet
// time: the next request waits for a quiet line. Each gaze sample's rest
// here starts with a zero byte, which would pass as a gaze sample's type.
struct LateRestCase {
    std::string name;
    std::vector<std::size_t> cuts;
    std::chrono::milliseconds pause;
};

void PrintTo(const LateRestCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateRests : public ::testing::TestWithParam<LateRestCase> {};

TEST_P(LateRests, NeverBecomeTheHeadOfTheNextReply)
{
    const LateRestCase& c = GetParam();
    std::vector<Bytes> sent;
    for (std::uint32_t n = 1; n <= 4; ++n) sent.push_back(GazeRecord(NumberedGaze(n)));
    for (const std::size_t cut : c.cuts) ASSERT_EQ(sent[0][cut], 0) << "a rest that starts as a gaze sample";
    Line line;
    line.Answer({SplitReply(sent[0], c.cuts, c.pause), {{sent[1]}}, SplitReply(sent[2], c.cuts, c.pause), {{sent[3]}}});

    EXPECT_EQ(line.AskUntil(4), (std::vector<Buffer>{Line::After(sent[1], 8), Line::After(sent[3], 8)}));
    line.tracker.StopWorker();
    EXPECT_EQ(line.tracker.RequestBytes(), Bytes(4, 0x00));
}

INSTANTIATE_TEST_SUITE_P(Table, LateRests,
                         ::testing::Values(LateRestCase{"TwoPartsAfterTheBound", {4}, LATE},
                                           LateRestCase{"TwoParts100msApart", {4}, 100ms},
                                           LateRestCase{"TwoParts250msApart", {4}, 250ms},
                                           LateRestCase{"ThreeParts250msApart", {1, 4}, 250ms},
                                           LateRestCase{"FourParts100msApart", {1, 4, 6}, 100ms}),
                         [](const auto& info) { return info.param.name; });

// A tracker that does not answer: after each request the line must be quiet
// for the whole quiet time before the next goes out; until then nothing is
// written, and the caller is told to wait a little, not to ask again at once.
TEST(RequestLine, NoAnswerHoldsTheNextRequestUntilTheLineWasQuiet)
{
    Line line;
    line.Answer({});
    EXPECT_TRUE(line.Request().written);
    const TReply held = line.Request();
    EXPECT_FALSE(held.written);
    EXPECT_GT(held.settleMs, 0);
    EXPECT_LE(held.settleMs, QUIET_CHECK_MS);
    EXPECT_TRUE(line.requests.Settling());

    std::this_thread::sleep_for(std::chrono::milliseconds(QUIET_LINE_MS));
    const TReply next = line.Request();
    EXPECT_TRUE(next.written);
    EXPECT_EQ(next.settleMs, 0);
    ASSERT_TRUE(WaitUntil([&] { return line.tracker.RequestsSeen() == 2; }, 10s));
    line.tracker.StopWorker();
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
