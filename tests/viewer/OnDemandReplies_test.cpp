// On Demand replies that reach the port in parts, as USB serial adapters
// pass bytes on in bursts: what the window shows, logs and forwards.
#include "tests/support/PtyTracker.h"
#include "tests/viewer/AcquisitionSupport.h"
#include "tests/viewer/NetworkFixture.h"
#include "tracker/Request.h"

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::GazeRecord;
using testsupport::NumberedGaze;

class OnDemandReplies : public NetworkTest {
protected:
    // Runs "Continuous" until the tracker end has seen `requests` requests.
    void RunUntilRequests(PtyTracker& tracker, std::size_t requests)
    {
        WhenTrue(
            form, [&] { return tracker.RequestsSeen() >= requests; }, [this] { form->BtnStop->Click(); });
        form->BtnStart->Click();
    }

    static PtyReply Numbered(std::uint32_t n, std::size_t at = 0, std::chrono::milliseconds pause = 0ms)
    {
        return SplitReply(GazeRecord(NumberedGaze(n)), at, pause);
    }
};

// Every cut of a gaze sample, after 1 to 7 bytes, with 2 to 5 ms between the
// parts: each combination once.
TEST_F(OnDemandReplies, RepliesInPartsAreShownAndLoggedWholeAndInOrder)
{
    constexpr std::uint32_t REPLIES = 7 * 4;
    PtyTracker tracker;
    ViewerTest::Connect(form, tracker.SlavePath());
    tracker.StartAnsweringInParts([](std::size_t n) {
        if (n >= REPLIES) return PtyReply{};
        return Numbered(static_cast<std::uint32_t>(n), n % 7 + 1, std::chrono::milliseconds(2 + n % 4));
    });
    // One request past the last reply: the last one has been read.
    RunUntilRequests(tracker, REPLIES + 1);

    EXPECT_EQ(ReadFile("data.out"), NumberedLines(0, REPLIES - 1));
    EXPECT_EQ(PupilDiameter, std::to_string(REPLIES - 1));
}

// A reply whose rest comes after the bound is no reply; the rest is not the
// head of the next one, though it starts with a gaze sample's type byte.
TEST_F(OnDemandReplies, AReplyCompletedAfterTheBoundIsNeitherLoggedNorForwarded)
{
    const auto late = std::chrono::milliseconds(REPLY_BOUND_MS + LATE_REST_WAIT_MS / 2);
    TcpSink sink;
    StartTransfer(sink);
    PtyTracker tracker;
    ViewerTest::Connect(form, tracker.SlavePath());
    const std::vector<PtyReply> replies = {Numbered(0), Numbered(1, 4, late), Numbered(2), Numbered(3, 1, late),
                                           Numbered(4)};
    tracker.StartAnsweringInParts([&](std::size_t n) { return n < replies.size() ? replies[n] : PtyReply{}; });
    RunUntilRequests(tracker, replies.size() + 1);

    const std::string log = ReadFile("data.out");
    EXPECT_EQ(log, NumberedLines(0, 0) + NumberedLines(2, 2) + NumberedLines(4, 4));
    EXPECT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= 3 * NET_RECORD_SIZE; }, 10s));
    EXPECT_EQ(sink.TotalBytes(), 3 * NET_RECORD_SIZE) << "one record for each sample sent whole, no other";
    EXPECT_EQ(PupilDiameter, "4");
}

}  // namespace
