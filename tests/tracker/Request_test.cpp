// The on-demand request against a pseudo-terminal tracker: which replies
// become the window's packet.
#include "tracker/Request.h"

#include "serial/COM.h"
#include "tests/support/Packer.h"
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

struct RequestCase {
    const char* name;
    Bytes reply;   // the tracker's answer to the request byte
    int count;
    bool whole;
    int length;    // after a whole reply
};

class RequestReplies : public ::testing::TestWithParam<RequestCase> {};

// A whole reply is copied as received with its count, the later bytes of
// the window's packet kept; anything less leaves packet and length as the
// last whole packet left them.
TEST_P(RequestReplies, OnlyAWholeReplyBecomesThePacket)
{
    const RequestCase& c = GetParam();
    PtyTracker tracker;
    TCOM com{nullptr};
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    // The reply waits in the port before the request goes out (ending the
    // pending transfers keeps it), so a busy machine cannot make it late.
    if (!c.reply.empty()) {
        ASSERT_TRUE(tracker.Send(c.reply));
        ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == static_cast<int>(c.reply.size()); }, 10s));
    }

    std::uint8_t packet[PACKET_BUFFER_SIZE];
    std::memset(packet, 0x33, sizeof packet);
    int length = 77;
    const TReply reply = RequestReply(com, packet, length);

    EXPECT_EQ(reply.count, c.count);
    EXPECT_EQ(reply.whole, c.whole);
    EXPECT_EQ(tracker.ReadWithin(2, 100ms), Bytes{0x00}) << "one request byte 0";
    Buffer expected;
    expected.fill(0x33);
    if (c.whole) std::copy(c.reply.begin(), c.reply.end(), expected.begin());
    EXPECT_EQ(std::to_array(packet), expected);
    EXPECT_EQ(length, c.whole ? c.length : 77);
}

const Bytes kGaze = GazeRecord(NumberedGaze(0x12345));
const Bytes kTarget = NumberedTargetRecord(0x0102);
const Bytes kUncalibrated = NumberedUncalibratedRecord(0xFEDC);

Bytes Front(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestReplies,
    ::testing::Values(
        RequestCase{"Gaze", kGaze, 8, true, NORMAL_LENGTH},
        RequestCase{"TargetPoint", kTarget, 7, true, TARGET_POINT_LENGTH},
        RequestCase{"Uncalibrated", kUncalibrated, 18, true, UNCALIBRATED_LENGTH},
        RequestCase{"LongerThanItsType", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, true, NORMAL_LENGTH},
        RequestCase{"UnknownTypeOneByte", {0x05}, 1, true, 0},
        RequestCase{"StartMarkIsUnknown", {0x80, 1, 2}, 3, true, 0},
        RequestCase{"GazeOneShort", Front(kGaze, 7), 7, false, 0},
        RequestCase{"UncalibratedHalf", Front(kUncalibrated, 9), 9, false, 0},
        RequestCase{"TargetTypeOnly", {0x01}, 1, false, 0},
        RequestCase{"NoReply", {}, 0, false, 0}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(reply.count, 0);
    EXPECT_FALSE(reply.whole);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(std::to_array(packet), Buffer{});
    EXPECT_EQ(tracker.ReadWithin(1, 20ms), Bytes{});
}

} // namespace
