// Stream mode end to end: the tracker end writes packets on a pseudo-terminal,
// the receive thread posts them and the window shows and logs the whole ones.
#include "tests/support/PtyTracker.h"
#include "tests/viewer/AcquisitionSupport.h"
#include "tests/viewer/ViewerFixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::GazePacket;
using testsupport::NumberedGaze;
using testsupport::PackStreamPacket;
using Bytes = std::vector<std::uint8_t>;

PtyStreamOptions Paced(double packetsPerSecond, std::optional<std::size_t> vanishAfterBytes = std::nullopt)
{
    PtyStreamOptions options;
    options.packetsPerSecond = packetsPerSecond;
    options.vanishAfterBytes = vanishAfterBytes;
    return options;
}

// A lone start byte: it finishes the packet before it, so that one is posted.
const Bytes FLUSH{START_MARK | ptNormal};

class Stream : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        form = Start();
        form->ProtocolSelectRG->SetItemIndex(0);
    }

    bool Shown(std::uint32_t n) const { return PupilDiameter == std::to_string(NumberedGaze(n).pupil); }

    ::testing::AssertionResult WaitShown(std::uint32_t n)
    {
        if (RunEventsUntil([&] { return Shown(n); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "sample " << n << " not shown; last shown " << PupilDiameter;
    }

    TTestForm* form = nullptr;
};

TEST_F(Stream, ContinuousRunShowsAndLogsEveryWholePacketInOrder)
{
    PtyTracker tracker;
    Connect(form, tracker.SlavePath());
    form->BtnStart->Click();

    Bytes cutShort = GazePacket(NumberedGaze(99));
    cutShort.resize(6);
    std::vector<Bytes> packets;
    std::string expected;
    for (std::uint32_t n = 0; n < 200; ++n) {
        packets.push_back(GazePacket(NumberedGaze(n)));
        expected += GazeLine(NumberedGaze(n));
        if (n == 50) {
            packets.push_back(cutShort);  // not whole: no line
            packets.push_back(PackStreamPacket(testsupport::NumberedTargetRecord(3)));
            packets.push_back(GazePacket({1234, 3, 300, 65535}));
            expected += "1234  3  261  241\r\n";
            packets.push_back(PackStreamPacket(testsupport::NumberedUncalibratedRecord(4)));
            packets.push_back(Bytes{START_MARK | 5, 1, 2});  // a type of no known kind
        }
    }
    packets.push_back(FLUSH);
    tracker.StartStream(packets, Paced(1000));
    ASSERT_TRUE(WaitShown(199));
    form->BtnStop->Click();

    EXPECT_EQ(ReadFile("data.out"), expected);
    EXPECT_EQ(form->ListView1->Items()->Count(), 18);
    EXPECT_EQ(form->ListView3->Items()->Item(0)->Caption(), "3");
    EXPECT_EQ(form->ListView2->Items()->Item(0)->Caption(), "4");
    EXPECT_EQ(Panel(form, 0), "Normal");
    EXPECT_EQ(Panel(form, 1), "Bytes: 8");
    EXPECT_EQ(Panel(form, 2), "") << "a cut packet and a type of no known kind pass without a word";
}

TEST_F(Stream, SingleShowsTheNextWholePacketAndEndsTheShot)
{
    PtyTracker tracker;
    Connect(form, tracker.SlavePath());

    const struct {
        const char* name;
        Bytes bytes;             // sent after "Single", then FLUSH
        const char* shownPupil;  // PupilDiameter afterwards
    } cases[] = {
        // A cut packet counts as not having come: the shot waits for gaze 1.
        {"cut short, then whole",
         [] {
             Bytes b = GazePacket(NumberedGaze(9));
             b.resize(4);
             const Bytes whole = GazePacket(NumberedGaze(1));
             b.insert(b.end(), whole.begin(), whole.end());
             return b;
         }(),
         "1"},
        // A type of no known kind ends the shot unseen.
        {"unknown type, then whole",
         [] {
             Bytes b{START_MARK | 9, 0, 0};
             const Bytes whole = GazePacket(NumberedGaze(2));
             b.insert(b.end(), whole.begin(), whole.end());
             return b;
         }(),
         "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PupilDiameter = "before";
        form->BtnSingle->Click();
        EXPECT_EQ(PupilDiameter, "before") << "nothing at the click";
        ASSERT_TRUE(tracker.Send(c.bytes));
        ASSERT_TRUE(tracker.Send(FLUSH));
        ASSERT_TRUE(ProcessMessagesUntil([&] { return !form->FAcquiring; }));
        EXPECT_EQ(form->FMode, amSingle);
        EXPECT_EQ(PupilDiameter, c.shownPupil);
        // What follows the shot is not shown.
        ASSERT_TRUE(tracker.Send(GazePacket(NumberedGaze(5))));
        ASSERT_TRUE(tracker.Send(FLUSH));
        ProcessMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(PupilDiameter, c.shownPupil);
    }
}

TEST_F(Stream, PortVanishingMidStreamLeavesTheWindowWorkingAndANewPortResumes)
{
    auto first = std::make_unique<PtyTracker>();
    Connect(form, first->SlavePath());
    form->BtnStart->Click();
    std::vector<Bytes> packets;
    for (std::uint32_t n = 0; n < 50; ++n) packets.push_back(GazePacket(NumberedGaze(n)));
    packets.push_back(FLUSH);
    first->StartStream(packets, Paced(1000));
    ASSERT_TRUE(WaitShown(49));
    // The device goes in the middle of a packet.
    Bytes cut = GazePacket(NumberedGaze(50));
    cut.resize(4);
    ASSERT_TRUE(first->Send(cut));
    first->CloseMaster();
    ProcessMessagesUntil([] { return false; }, std::chrono::milliseconds(50));

    // The window goes on answering.
    form->Button7->Click();
    EXPECT_EQ(form->Label14->Caption(), "0");
    first.reset();

    PtyTracker second;
    Connect(form, second.SlavePath());
    EXPECT_EQ(Panel(form, 0), "COM initializited");
    packets.clear();
    for (std::uint32_t n = 100; n < 150; ++n) packets.push_back(GazePacket(NumberedGaze(n)));
    packets.push_back(FLUSH);
    second.StartStream(packets, Paced(1000));
    ASSERT_TRUE(WaitShown(149));
    form->BtnStop->Click();

    // No line for the cut packet, nor for the lone start bytes.
    EXPECT_EQ(ReadFile("data.out"), NumberedLines(0, 49) + NumberedLines(100, 149));
}

TEST_F(Stream, RandomBytesLeaveOnlyWellFormedLinesWithinTheScene)
{
    PtyTracker tracker;
    Connect(form, tracker.SlavePath());
    form->BtnStart->Click();

    std::mt19937 random(8);
    Bytes noise(1 << 20);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < noise.size(); at += 4096)
        chunks.emplace_back(noise.begin() + at, noise.begin() + at + 4096);
    // A known sample last, so the test knows when the noise is through.
    chunks.push_back(GazePacket(NumberedGaze(77)));
    chunks.push_back(FLUSH);
    tracker.StartStream(chunks);
    // Half the noise bytes are start bytes: some half a million posts.
    ASSERT_TRUE(RunEventsUntil([&] { return tracker.WorkerDone() && Shown(77); }, std::chrono::seconds(100)));
    form->BtnStop->Click();

    const std::string log = ReadFile("data.out");
    const auto lines = ParseLog(log);
    ASSERT_TRUE(lines) << "nothing but whole lines";
    for (const auto& [pupil, plane, x, y] : *lines) {
        EXPECT_LE(pupil, 65535u);
        EXPECT_LE(plane, 255u);
        EXPECT_LE(x, 261u);
        EXPECT_LE(y, 241u);
    }
    EXPECT_TRUE(log.ends_with(GazeLine(NumberedGaze(77))));
    EXPECT_GT(lines->size(), 1u);
}

}  // namespace
