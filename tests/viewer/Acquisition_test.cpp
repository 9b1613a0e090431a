// Acquisition control: the buttons' states, "Clear", the sample log's life,
// and the On Demand request loop on a pseudo-terminal tracker end.
#include "tests/support/PtyTracker.h"
#include "tests/viewer/AcquisitionSupport.h"
#include "tests/viewer/ViewerFixture.h"
#include "tracker/ReceiveThr.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::GazeRecord;
using testsupport::NumberedGaze;
using Bytes = std::vector<std::uint8_t>;

// Each test gets the started form from ViewerTest's Start, after the base setup.
class Acquisition : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        form = Start();
    }

    // A gaze sample shown as a packet taken from the port would be.
    void ShowGaze(std::uint32_t n)
    {
        // The record is copied into the window's packet buffer with the normal length and passed
        // to ShowPacket, the same display path a packet from the port takes.
        const Bytes record = GazeRecord(NumberedGaze(n));
        std::copy(record.begin(), record.end(), form->FPacket);
        form->FPacketLength = NORMAL_LENGTH;
        form->ShowPacket();
    }

    // This goes through the setter, so OnClick runs whenever the index actually changes from On
    // Demand.
    void ChooseStream() { form->ProtocolSelectRG->SetItemIndex(0); }

    // Enabled states in the order Single, Continuous (BtnStart), Stop.
    std::vector<bool> Buttons() const
    {
        return {form->BtnSingle->Enabled(), form->BtnStart->Enabled(), form->BtnStop->Enabled()};
    }

    TTestForm* form = nullptr;
};

TEST_F(Acquisition, ButtonsAndStateFollowTheCommands)
{
    enum Command { Single, Continuous, Stop };
    const struct {
        const char* name;
        std::vector<Command> commands;
        TAcquisitionMode mode;
        bool acquiring;
        std::vector<bool> buttons;  // Single, Continuous, Stop enabled
    } cases[] = {
        {"Stop at start", {Stop}, amStopped, false, {true, true, true}},
        {"Stop twice", {Stop, Stop}, amStopped, false, {true, true, true}},
        {"Single", {Single}, amSingle, true, {true, true, true}},
        {"Continuous", {Continuous}, amContinuous, true, {false, false, true}},
        {"Continuous, Stop", {Continuous, Stop}, amStopped, false, {true, true, true}},
        {"Single, Continuous", {Single, Continuous}, amContinuous, true, {false, false, true}},
    };
    // Stream: "Continuous" returns at once; no port, so nothing comes.
    ChooseStream();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A Stop click before each case resets the mode left by the previous one.
        form->BtnStop->Click();
        for (Command command : c.commands) {
            TButton* button = command == Single       ? form->BtnSingle
                              : command == Continuous ? form->BtnStart
                                                      : form->BtnStop;
            button->Click();
        }
        EXPECT_EQ(form->FMode, c.mode);
        EXPECT_EQ(form->FAcquiring, c.acquiring);
        EXPECT_EQ(Buttons(), c.buttons);
    }
}

TEST_F(Acquisition, ClearEmptiesTheListOfTheTabOnShowOnly)
{
    const struct {
        // The tab is a pointer to a member, so one table covers all three pages. Only the active
        // tab's list is emptied, and ListView4 keeps its row in every case.
        TTabSheet* TTestForm::*tab;
        std::vector<int> rows;  // ListView1, ListView2, ListView3, ListView4 afterwards
    } cases[] = {
        {&TTestForm::Normal, {0, 2, 1, 1}},
        // The designed empty row of ListView2 goes too.
        {&TTestForm::Uncalibrated, {1, 0, 1, 1}},
        {&TTestForm::TargetPoints, {1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        for (TListView* list : {form->ListView1, form->ListView2, form->ListView3, form->ListView4}) {
            while (list->Items()->Count() > 0) list->Items()->Delete(0);
        }
        // One row in each list and two in ListView2 make it visible which list was emptied.
        form->ListView1->Items()->Add();
        form->ListView2->Items()->Add();
        form->ListView2->Items()->Add();
        form->ListView3->Items()->Add();
        form->ListView4->Items()->Add();
        form->PageControl1->SetActivePage(form->*c.tab);
        form->ClearBTN->Click();
        EXPECT_EQ((std::vector<int>{form->ListView1->Items()->Count(), form->ListView2->Items()->Count(),
                                    form->ListView3->Items()->Count(), form->ListView4->Items()->Count()}),
                  c.rows);
        // Clear leaves the active page unchanged.
        EXPECT_EQ(form->PageControl1->ActivePage(), form->*c.tab);
    }
}

TEST_F(Acquisition, EachContinuousStartsTheLogAfreshAndOnlyItsSamplesAreLogged)
{
    WriteSettings("");
    // A line from an earlier run must vanish when Continuous replaces the file.
    std::ofstream("data.out", std::ios::binary) << "a line of an earlier run\r\n";
    ChooseStream();

    ShowGaze(1);  // stopped: no log
    form->BtnStart->Click();
    EXPECT_EQ(ReadFile("data.out"), "") << "replaced by an empty file";
    ShowGaze(2);
    ShowGaze(3);
    form->BtnStop->Click();
    EXPECT_EQ(ReadFile("data.out"), NumberedLines(2, 3)) << "every line there at Stop";

    form->BtnSingle->Click();
    // Single shots are not logged, and the next Continuous empties the file again, so only sample
    // 5 remains.
    ShowGaze(4);  // a single shot is never logged
    form->BtnStop->Click();
    form->BtnStart->Click();
    ShowGaze(5);
    form->BtnStop->Click();
    EXPECT_EQ(ReadFile("data.out"), NumberedLines(5, 5));
}

TEST_F(Acquisition, LogThatCannotBeCreatedLeavesAcquisitionGoing)
{
    // A directory named data.out makes creating the log fail. Acquisition still runs, and no
    // exception is shown.
    std::filesystem::create_directory("data.out");
    ChooseStream();
    form->BtnStart->Click();
    EXPECT_TRUE(form->FAcquiring);
    ShowGaze(7);
    EXPECT_EQ(PupilDiameter, "7") << "samples are shown all the same";
    form->BtnStop->Click();
    EXPECT_TRUE(ShownExceptions().empty());
    EXPECT_TRUE(std::filesystem::is_directory("data.out"));

    // The next "Continuous" tries again.
    std::filesystem::remove("data.out");
    // With the directory removed, the next Continuous creates the log.
    form->BtnStart->Click();
    ShowGaze(8);
    form->BtnStop->Click();
    EXPECT_EQ(ReadFile("data.out"), NumberedLines(8, 8));
}

TEST_F(Acquisition, WindowClosedWithTheLogOpenKeepsEveryLineAtExit)
{
    ChooseStream();
    form->BtnStart->Click();
    // One hundred samples go into the open log before the window closes.
    for (std::uint32_t n = 0; n < 100; ++n) ShowGaze(n);
    form->Close();
    ASSERT_TRUE(Application->Terminated());
    // The program's end: the application object destroys the window.
    Application->Shutdown();
    // The window was destroyed by Shutdown, so Form is cleared rather than left pointing at it.
    Form = nullptr;
    EXPECT_EQ(ReadFile("data.out"), NumberedLines(0, 99));
}

// Request loop: the port closed, no tracker at all.
TEST_F(Acquisition, RequestLoopWithThePortClosedShowsNothingAndAnswers)
{
    // The window answers inside the loop: "Activate" right after start
    // gives the frame size 0.
    WhenTrue(
        form, [] { return true; }, [this] { form->Button7->Click(); });
    // The first action fires on the first timer tick. This one stops the loop once Label14 shows
    // 0, so BtnStart's click, which runs the loop, returns.
    WhenTrue(
        form, [this] { return form->Label14->Caption() == "0"; }, [this] { form->BtnStop->Click(); });
    form->BtnStart->Click();

    EXPECT_EQ(form->FMode, amStopped);
    EXPECT_EQ(form->Label14->Caption(), "0");
    EXPECT_EQ(ReadFile("data.out"), "") << "no packet came, so no line";
    EXPECT_EQ(Panel(form, 1), "BytesInPacket") << "nothing shown";
    EXPECT_EQ(form->ListView1->Items()->Count(), 0);
}

TEST_F(Acquisition, OnDemandRunShowsAndLogsWholeRepliesOnly)
{
    PtyTracker tracker;
    Connect(form, tracker.SlavePath());
    Bytes partialGaze = GazeRecord(NumberedGaze(99));
    // Only the first 5 bytes are kept, so this is part of a reply.
    partialGaze.resize(5);
    // Only the gaze records are logged: samples 0, 2 and 3 and the clamped record. The partial
    // reply, the target record, the uncalibrated record and the unknown type each leave no log
    // line.
    const std::vector<Bytes> replies = {
        GazeRecord(NumberedGaze(0)),
        GazeRecord({1234, 3, 300, 65535}),  // clamped
        partialGaze,
        testsupport::NumberedTargetRecord(5),
        GazeRecord(NumberedGaze(2)),
        testsupport::NumberedUncalibratedRecord(6),
        {5},  // a type of no known kind: one byte is all it needs
        GazeRecord(NumberedGaze(3)),
        // then no answer at all
    };
    tracker.StartAnswering(replies);
    WhenTrue(
        form, [&] { return tracker.RequestsSeen() >= replies.size() + 20; }, [this] { form->BtnStop->Click(); });
    form->BtnStart->Click();

    EXPECT_EQ(ReadFile("data.out"), GazeLine(NumberedGaze(0)) + "1234  3  261  241\r\n" + NumberedLines(2, 3))
        << "no line for a part of a reply or for the requests nobody answered";
    // Every byte the tracker end received is 0, one per request.
    EXPECT_EQ(tracker.RequestBytes(), Bytes(tracker.RequestsSeen(), 0)) << "each request is the byte 0";
    EXPECT_EQ(form->ListView3->Items()->Count(), 1);
    // The uncalibrated record lands in ListView2 and the target record in ListView3.
    EXPECT_EQ(form->ListView2->Items()->Item(0)->Caption(), "6");
    EXPECT_EQ(Panel(form, 2), "Unknown Data Type");
    EXPECT_EQ(PupilDiameter, "3") << "the last whole gaze sample stays";
}

TEST_F(Acquisition, ClosingTheWindowDuringTheLoopEndsTheProgramWhenTheLoopEnds)
{
    PtyTracker tracker;
    Connect(form, tracker.SlavePath(), "57600");
    // Each request is answered with the sample numbered after it, so the pupil value shown keeps
    // growing.
    tracker.StartAnswering([](std::size_t n) { return GazeRecord(NumberedGaze(static_cast<std::uint32_t>(n))); });
    form->Show();

    std::size_t requestsAtClose = 0;
    int shownAtClose = -1;
    WhenTrue(
        form, [&] { return tracker.RequestsSeen() >= 10; },
        [&] {
            // Close is called inside the running loop, and the request count and shown value are
            // recorded at that moment.
            form->Close();
            requestsAtClose = tracker.RequestsSeen();
            shownAtClose = StrToInt(PupilDiameter);
        });
    // Still on screen, still requesting and showing, still answering the
    // operator.
    WhenTrue(
        form, [&] { return shownAtClose >= 0 && tracker.RequestsSeen() >= requestsAtClose + 10; },
        [&] {
            EXPECT_TRUE(form->Visible());
            // The display still advances after the close, and the next two clicks are still
            // handled.
            EXPECT_GT(StrToInt(PupilDiameter), shownAtClose);
            form->Button7->Click();
            form->BtnStop->Click();
        });
    form->BtnStart->Click();

    // The program is asked to end only now that the loop is over.
    EXPECT_TRUE(Application->Terminated()) << "the close asked the program to end";
    EXPECT_NE(Settings().find("BaudRate=57600"), std::string::npos) << "the close wrote the settings at once";
    EXPECT_EQ(form->Label14->Caption(), "0");
    // Back in the main loop, the program ends at once.
    Application->Run();
}

TEST_F(Acquisition, SingleOnDemandShowsOneReplyAndStaysPendingUntilAStreamPacket)
{
    PtyTracker tracker;
    Connect(form, tracker.SlavePath());
    // There is one reply, so only the first Single shows anything.
    tracker.StartAnswering(std::vector<Bytes>{GazeRecord(NumberedGaze(7))});
    form->BtnSingle->Click();
    EXPECT_EQ(PupilDiameter, "7");
    EXPECT_EQ(Panel(form, 0), "Normal");
    EXPECT_EQ(form->FMode, amSingle);
    // Nothing ends an On Demand shot, so acquisition stays on.
    EXPECT_TRUE(form->FAcquiring) << "nothing ends an On Demand shot";

    // No answer: nothing shown, the shot still pending.
    PupilDiameter = "none";
    // With no reply left, the display keeps the marker value and no log file appears.
    form->BtnSingle->Click();
    EXPECT_EQ(PupilDiameter, "none");
    EXPECT_FALSE(std::filesystem::exists("data.out"));

    // "Stream" afterwards: one stream packet is shown and ends the shot.
    tracker.StopWorker();
    ChooseStream();
    // Two gaze packets follow, then a lone start mark byte.
    ASSERT_TRUE(tracker.Send(testsupport::GazePacket(NumberedGaze(8))));
    ASSERT_TRUE(tracker.Send(testsupport::GazePacket(NumberedGaze(9))));
    ASSERT_TRUE(tracker.Send(Bytes{START_MARK | ptNormal}));
    EXPECT_TRUE(ProcessMessagesUntil([&] { return !form->FAcquiring; }));
    // Only the first stream packet is shown; it ends the shot, and the mode stays single.
    EXPECT_EQ(PupilDiameter, "8");
    EXPECT_EQ(form->FMode, amSingle);
}

}  // namespace
