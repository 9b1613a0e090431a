// On Demand replies that reach the port in parts, as USB serial adapters
// pass bytes on in bursts: what the window shows, logs and forwards.
#include "tests/support/PtyTracker.h"
#include "tests/viewer/AcquisitionSupport.h"
#include "tests/viewer/NetworkFixture.h"
#include "tracker/Request.h"

#include <chrono>
#include <functional>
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
    static PtyReply Numbered(std::uint32_t n, const std::vector<std::size_t>& cuts, std::chrono::milliseconds pause)
    {
        return SplitReply(GazeRecord(NumberedGaze(n)), cuts, pause);
    }

    // Clicks "Single" and returns once its handler did; `whileSettling`
    // runs from the window's message processing if the shot waits for a
    // quiet line.
    void SingleShot(std::function<void()> whileSettling = [] {})
    {
        WhenTrue(
            form, [this] { return form->FRequestLine.Settling(); }, whileSettling);
        form->BtnSingle->Click();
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
    const auto late = std::chrono::milliseconds(2 * REPLY_BOUND_MS);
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

// Rests that come long after the bound, in two to four parts up to 250 ms
// apart, as wireless links and adapters with long latency timers pass bytes
// on: the next request waits for a quiet line, so no rest is read as the
// head of a reply. Nothing is logged or forwarded that was not sent whole,
// and every prompt whole reply after them is.
TEST_F(OnDemandReplies, LateRestsMakeUpNoSample)
{
    TcpSink sink;
    StartTransfer(sink);
    PtyTracker tracker;
    ViewerTest::Connect(form, tracker.SlavePath());
    // Each cut leaves a rest that starts with a zero byte: a gaze sample's
    // type.
    const std::vector<PtyReply> replies = {
        Numbered(1), Numbered(2, {4}, 250ms),       Numbered(3), Numbered(4, {1, 4}, 250ms),
        Numbered(5), Numbered(6, {1, 4, 6}, 100ms), Numbered(7), Numbered(8, {4}, 100ms),
        Numbered(9)};
    tracker.StartAnsweringInParts([&](std::size_t n) { return n < replies.size() ? replies[n] : PtyReply{}; });
    RunUntilRequests(tracker, replies.size() + 1);

    EXPECT_EQ(ReadFile("data.out"), NumberedLines(1, 1) + NumberedLines(3, 3) + NumberedLines(5, 5)
                                        + NumberedLines(7, 7) + NumberedLines(9, 9));
    EXPECT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= 5 * NET_RECORD_SIZE; }, 10s));
    EXPECT_EQ(sink.TotalBytes(), 5 * NET_RECORD_SIZE) << "one record for each sample sent whole, no other";
    EXPECT_EQ(PupilDiameter, "9");
}

// While the line settles the window goes on working: "Stop" ends the request
// loop and gives up a waiting "Single" without a request; a shot that waits
// asks once the line is quiet, and shows its reply.
TEST_F(OnDemandReplies, TheWindowWorksWhileTheLineSettles)
{
    PtyTracker tracker;
    ViewerTest::Connect(form, tracker.SlavePath());
    const std::vector<PtyReply> replies = {Numbered(1, 4, 250ms), Numbered(2), Numbered(3, 4, 250ms), Numbered(4)};
    tracker.StartAnsweringInParts([&](std::size_t n) { return n < replies.size() ? replies[n] : PtyReply{}; });
    const auto stop = [this] { form->BtnStop->Click(); };

    WhenTrue(
        form, [&] { return tracker.RequestsSeen() == 1 && form->FRequestLine.Settling(); }, stop);
    form->BtnStart->Click();
    EXPECT_TRUE(form->BtnStart->Enabled()) << "the loop ended at \"Stop\"";
    EXPECT_EQ(tracker.RequestsSeen(), 1u);

    SingleShot(stop);
    EXPECT_FALSE(form->FAcquiring);
    EXPECT_EQ(tracker.RequestsSeen(), 1u) << "a shot given up asks nothing";

    SingleShot();
    EXPECT_EQ(PupilDiameter, "2");
    EXPECT_TRUE(WaitUntil([&] { return tracker.RequestsSeen() == 2; }, 10s));

    SingleShot();
    EXPECT_EQ(PupilDiameter, "2") << "a reply cut short is not shown";
    EXPECT_TRUE(WaitUntil([&] { return tracker.RequestsSeen() == 3; }, 10s));

    bool answered = false;
    SingleShot([&] { answered = true; });
    EXPECT_TRUE(answered) << "the window's messages were processed while the shot waited";
    EXPECT_EQ(PupilDiameter, "4");
    EXPECT_EQ(ReadFile("data.out"), "");
}

// A tracker that does not answer at all: after each request the line must
// stay quiet for the quiet time, so the loop waits instead of asking again
// and again.
TEST_F(OnDemandReplies, ATrackerThatDoesNotAnswerIsAskedSeldom)
{
    PtyTracker tracker;
    ViewerTest::Connect(form, tracker.SlavePath());
    tracker.StartAnsweringInParts([](std::size_t) { return PtyReply{}; });
    const auto start = std::chrono::steady_clock::now();
    constexpr auto RUN = std::chrono::milliseconds(4 * QUIET_LINE_MS);
    WhenTrue(
        form, [&] { return std::chrono::steady_clock::now() - start >= RUN; }, [this] { form->BtnStop->Click(); });
    form->BtnStart->Click();

    EXPECT_GE(tracker.RequestsSeen(), 1u);
    EXPECT_LE(tracker.RequestsSeen(), 5u) << "one request in each quiet time";
}

}  // namespace
