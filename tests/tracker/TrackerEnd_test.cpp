// The tests' tracker end working from its own thread, read through the real
// port object: what its counters say went out is what the port received.
#include "serial/COM.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;

class TrackerEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200)); }

    // Everything the port receives until `count` bytes came (or a hang guard).
    Bytes Receive(std::size_t count)
    {
        Bytes got;
        WaitUntil(
            [&] {
                std::uint8_t chunk[256];
                DWORD read = 0;
                if (com.BytesAvailable() > 0 && com.Read(chunk, sizeof chunk, &read))
                    got.insert(got.end(), chunk, chunk + read);
                return got.size() >= count;
            },
            10s);
        return got;
    }

    PtyTracker tracker;
    TCOM com{nullptr};
};

// Paced and at full speed, the numbered packets arrive whole and in order,
// and the counters say so.
TEST_F(TrackerEndTest, StreamsNumberedPacketsInOrder)
{
    for (const double rate : {2000.0, 0.0}) {
        SCOPED_TRACE(rate);
        constexpr std::uint32_t count = 200;
        tracker.StartStream([](std::size_t n) { return n < count ? GazePacket(NumberedGaze(n)) : Bytes{}; },
                            {rate, std::nullopt});
        Bytes expected;
        for (std::uint32_t n = 0; n < count; ++n) {
            const Bytes packet = GazePacket(NumberedGaze(n));
            expected.insert(expected.end(), packet.begin(), packet.end());
        }
        EXPECT_EQ(Receive(expected.size()), expected);
        ASSERT_TRUE(WaitUntil([&] { return tracker.WorkerDone(); }, 10s));
        EXPECT_FALSE(tracker.WorkerFailed());
        EXPECT_EQ(tracker.PacketsWritten(), count);
        EXPECT_EQ(tracker.BytesWritten(), expected.size());
    }
}

// Vanishing mid-packet: the end closes after exactly that many bytes, the
// counters count the cut packet's bytes but not the packet, and the port is
// hung up (a hang-up discards what the viewer had not read yet).
TEST_F(TrackerEndTest, VanishesInTheMiddleOfAPacket)
{
    const Bytes packet = GazePacket(NumberedGaze(7));
    tracker.StartStream(std::vector<Bytes>(5, packet), {0, 2 * packet.size() + 3});
    ASSERT_TRUE(WaitUntil([&] { return tracker.WorkerDone(); }, 10s));
    EXPECT_FALSE(tracker.MasterOpen());
    EXPECT_FALSE(tracker.WorkerFailed());
    EXPECT_EQ(tracker.PacketsWritten(), 2u);
    EXPECT_EQ(tracker.BytesWritten(), 2 * packet.size() + 3);
    const BYTE request = 0;
    EXPECT_FALSE(com.WriteByte(&request));
}

// Each request byte gets its scripted reply: a whole record, nothing, part
// of one; requests beyond the script get nothing.
TEST_F(TrackerEndTest, AnswersEachRequestAsScripted)
{
    const Bytes whole = GazeRecord(NumberedGaze(1));
    const Bytes part(whole.begin(), whole.begin() + 3);
    tracker.StartAnswering(std::vector<Bytes>{whole, {}, part});

    const std::vector<Bytes> expected{whole, {}, part, {}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const BYTE request = static_cast<BYTE>(0x10 + i);
        ASSERT_TRUE(com.WriteByte(&request));
        ASSERT_TRUE(WaitUntil([&] { return tracker.RequestsSeen() == i + 1; }, 10s));
        EXPECT_EQ(Receive(expected[i].size()), expected[i]);
        EXPECT_EQ(com.BytesAvailable(), 0);
    }
    EXPECT_EQ(tracker.RequestBytes(), (Bytes{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(tracker.PacketsWritten(), 2u);
}

}  // namespace
