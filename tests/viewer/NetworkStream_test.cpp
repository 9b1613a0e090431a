// Records of gaze samples that reach the window through the port in Stream
// mode, as the tracker streams them.
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/viewer/NetworkFixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

using namespace std::chrono_literals;
using testsupport::GazePacket;
using testsupport::GazeSample;
using testsupport::NumberedGaze;

// The tracker's line rate at 115200 baud: one gaze packet every 10 bytes.
constexpr double LINE_RATE = 1152;

// A record's whole 256 bytes: two percentages of 1 to 3 digits separated by
// two blanks, a line feed, then zeros.
bool WellFormed(const std::string& record)
{
    std::size_t at = 0;
    const auto number = [&] {
        const std::size_t start = at;
        while (at < record.size() && std::isdigit(static_cast<unsigned char>(record[at]))) ++at;
        return at > start && at - start <= 3;
    };
    const auto text = [&](const char* expected) {
        if (record.compare(at, std::strlen(expected), expected) != 0) return false;
        at += std::strlen(expected);
        return true;
    };
    return record.size() == NET_RECORD_SIZE && number() && text("  ") && number() && text("\n")
           && record.find_first_not_of('\0', at) == std::string::npos;
}

std::vector<std::string> Records(const std::string& bytes)
{
    std::vector<std::string> records;
    for (std::size_t at = 0; at < bytes.size(); at += NET_RECORD_SIZE)
        records.push_back(bytes.substr(at, NET_RECORD_SIZE));
    return records;
}

// With the designed frame, 261 by 241 from (0, 0).
std::string RecordOfSample(const GazeSample& s)
{
    return RecordOf(s.x * 100 / 261, s.y * 100 / 241);
}

class NetworkStream : public NetworkTest {
protected:
    // Opens the tracker's port in Stream mode and starts "Continuous", which
    // creates data.out.
    void StartAcquisition(const PtyTracker& tracker)
    {
        ViewerTest::Connect(form, tracker.SlavePath());
        form->ProtocolSelectRG->SetItemIndex(0);
        form->BtnStart->Click();
        ASSERT_TRUE(form->FAcquiring);
    }

    // The window shows a streamed packet once the next start byte ends it:
    // a target point follows each gaze sample, which sends nothing.
    void Feed(PtyTracker& tracker, const GazeSample& sample)
    {
        ASSERT_TRUE(tracker.Send(GazePacket(sample)));
        ASSERT_TRUE(tracker.Send(testsupport::PackStreamPacket(testsupport::NumberedTargetRecord(0))));
    }

    void ShowAll(PtyTracker& tracker, const TcpSink& sink, std::vector<GazeSample> samples)
    {
        for (const GazeSample& s : samples) {
            const std::size_t before = sink.TotalBytes();
            Feed(tracker, s);
            ASSERT_TRUE(ProcessMessagesUntil([&] { return sink.TotalBytes() == before + NET_RECORD_SIZE; }))
                << "no record for the sample at " << s.x << ", " << s.y;
        }
    }
};

TEST_F(NetworkStream, RecordsFollowTheFrameCalibratedFromStreamedSamples)
{
    TcpSink sink;
    PtyTracker tracker;
    StartTransfer(sink);
    StartAcquisition(tracker);

    ShowAll(tracker, sink, {{1, 0, 50, 40}});
    form->Button5->Click();  // "Get Top Left": 50, 40 counts at once
    ShowAll(tracker, sink, {{1, 0, 150, 140}});
    form->Button6->Click();  // "Get Buttom Right ": 150, 140
    form->Button7->Click();  // "Activate": a frame of 100 by 100
    ShowAll(tracker, sink, {{1, 0, 100, 90}, {1, 0, 200, 200}, {1, 0, 40, 30}, {1, 0, 75, 65}});

    const std::vector<std::string> expected = {
        RecordOf(19, 16),  // 50 of 261, 40 of 241
        RecordOf(38, 41),  // 100 beyond the corner, still of 261 and 241
        RecordOf(50, 50), RecordOf(100, 100), RecordOf(0, 0), RecordOf(25, 25),
    };
    EXPECT_EQ(Records(Received(sink, 0)), expected);
}

TEST_F(NetworkStream, StalledServerHoldsUpNeitherTheWindowNorTheLogAndRecordsStayWhole)
{
    TcpSink sink;
    PtyTracker tracker;
    StartTransfer(sink);
    ASSERT_TRUE(WaitUntil([&] { return sink.Connections() == 1; }));

    // The server stopped reading a while ago: its buffers and ours are full.
    sink.Stall();
    const std::string filler = ShowGaze(261, 241);
    std::size_t fillerTaken = 0;
    for (int i = 0; i < 1000000 && Status().back() == "256"; ++i) {
        ++fillerTaken;
        ShowGaze(261, 241);
    }
    ASSERT_EQ(Status().back(), "-1");

    constexpr std::size_t SAMPLES = 2400;  // about a second stalled, a second after
    StartAcquisition(tracker);
    tracker.StartStream([](std::size_t n) { return n < SAMPLES ? GazePacket(NumberedGaze(n)) : PtyTracker::Bytes{}; },
                        {LINE_RATE, {}});
    bool dropped = false;
    ASSERT_TRUE(ProcessMessagesUntil(
        [&] {
            const Lines last = Last(6);
            dropped = dropped || std::count(last.begin(), last.end(), "-1") > 0;
            return tracker.PacketsWritten() >= SAMPLES / 2;
        },
        30s));
    EXPECT_TRUE(dropped) << "records are dropped while the server does not read";

    sink.Resume();
    ASSERT_TRUE(ProcessMessagesUntil([&] { return tracker.WorkerDone(); }, 30s));
    ASSERT_FALSE(tracker.WorkerFailed());
    // The last sample is shown once a start byte ends it.
    ASSERT_TRUE(tracker.Send(testsupport::PackStreamPacket(testsupport::NumberedTargetRecord(0))));
    const GazeSample last = NumberedGaze(SAMPLES - 1);
    ASSERT_TRUE(ProcessMessagesUntil([&] { return PupilDiameter == IntToStr(last.pupil); }));
    EXPECT_EQ(Status().back(), "256") << "records flow again once the server reads";
    form->BtnStop->Click();
    form->Button3->Click();

    // data.out lost nothing: the window was never held up by the server.
    std::string expectedLog;
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        const GazeSample s = NumberedGaze(static_cast<std::uint32_t>(n));
        char line[64];
        std::snprintf(line, sizeof line, "%d  %d  %d  %d\r\n", s.pupil, s.plane, s.x, s.y);
        expectedLog += line;
    }
    const std::string logged = ReadFile("data.out");
    EXPECT_TRUE(logged == expectedLog)
        << "data.out misses or misorders samples: " << logged.size() << " bytes of " << expectedLog.size()
        << ", first difference at byte "
        << std::mismatch(logged.begin(), logged.end(), expectedLog.begin(), expectedLog.end()).first - logged.begin();

    // The server got whole records only: the filler, then records of the
    // stream in stream order, ending with the last sample's.
    ASSERT_TRUE(WaitUntil([&] { return sink.Ended(0); }));
    const std::string bytes = Received(sink, 0);
    ASSERT_EQ(bytes.size() % NET_RECORD_SIZE, 0u);
    const std::vector<std::string> records = Records(bytes);
    ASSERT_GT(records.size(), fillerTaken);
    for (std::size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(WellFormed(records[i])) << "record " << i;
    for (std::size_t i = 0; i < fillerTaken; ++i) ASSERT_EQ(records[i], filler) << "record " << i;
    std::size_t sample = 0;
    for (std::size_t i = fillerTaken; i < records.size(); ++i, ++sample) {
        while (sample < SAMPLES && RecordOfSample(NumberedGaze(static_cast<std::uint32_t>(sample))) != records[i])
            ++sample;
        ASSERT_LT(sample, SAMPLES) << "record " << i << " is out of stream order";
    }
    EXPECT_EQ(records.back(), RecordOfSample(last));
}

}  // namespace
