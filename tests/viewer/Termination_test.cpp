// SIGTERM and SIGINT during a continuous run: the viewer ends as after a
// close, with every line of data.out in the file, also while the exception
// dialog is open. SIGKILL: data.out holds, in whole lines, every sample shown
// a second or more before. The viewer runs as a child process (this test
// program again, running only TerminationChild), so the signal ends a real
// process; the parent plays the tracker and checks the file.
#include "tests/viewer/ViewerChild.h"
#include "viewer/Calibration.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::GazeNumber;
using testsupport::GazeRecord;
using testsupport::NumberedGaze;

void Mark(const char* name)
{
    std::ofstream(name) << name;
}

// Closes the window where viewer.ini cannot be written (`blocked`: a
// directory in its place): the close fails and the exception dialog, a real
// modal message box, stays open.
void CloseIntoTheDialog(TTestForm* form, bool blocked)
{
    if (blocked) std::filesystem::create_directory("viewer.ini");
    WhenTrue(
        form,
        [] {
            const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible() && box->text() == "Unable to write to ./viewer.ini.";
        },
        [] { Mark(DIALOG); }, std::chrono::seconds(60));
    form->Close();
}

// The viewer as the entry runs it, with a continuous run going: ends when a
// termination signal ends the application.
TEST(TerminationChild, RunsUntilSignalled)
{
    const char* dir = std::getenv(CHILD_DIR);
    if (!dir) GTEST_SKIP() << "runs only as the child of the signal tests";
    const WorkingDirectory cwd(dir);
    const std::string mode = std::getenv(CHILD_MODE);
    const char* close = std::getenv(CHILD_CLOSE);
    const bool closes = close != nullptr;
    const bool blocked = closes && std::string(close) == CLOSE_BLOCKED;

    TTestForm* form = nullptr;
    Application->CreateForm(form);
    StopOnTerminationSignal(*form);
    int closesTried = 0;
    if (closes) {
        TApplication::SetExceptionPresenter(nullptr);
        form->OnClose = [form, &closesTried](TObject* sender, TCloseAction& action) {
            ++closesTried;
            form->FormClose(sender, action);
        };
    }
    if (mode == "Stream") form->ProtocolSelectRG->SetItemIndex(0);
    form->BoxCOM->SetText(std::getenv(CHILD_PORT));
    form->BoxRate->SetText("115200");
    form->BtnConn->Click();
    form->Show();

    if (mode == "Stream") {
        // At least the sample awaited: the stream may go on past it.
        const auto awaited = static_cast<std::uint32_t>(std::atol(std::getenv(CHILD_LAST)));
        WhenTrue(
            form,
            [=] {
                const auto plane = static_cast<std::uint8_t>(StrToInt(ScenePlane));
                const auto pupil = static_cast<std::uint16_t>(StrToInt(PupilDiameter));
                return GazeNumber({pupil, plane, 0, 0}) >= awaited;
            },
            [=] {
                Mark(SHOWN);
                if (closes) CloseIntoTheDialog(form, blocked);
            },
            std::chrono::seconds(60));
        form->BtnStart->Click();
        // Ready once the message loop runs and the window's first paint (slow
        // in a fresh process: fonts) is behind it, so no sample fed meets a
        // window too busy to take it.
        WhenTrue(
            form, [] { return true; }, [] { Mark(READY); });
    } else {
        // Inside the request loop, once samples come.
        WhenTrue(
            form, [] { return PupilDiameter != "0"; },
            [=] {
                Mark(READY);
                if (closes) CloseIntoTheDialog(form, blocked);
            },
            std::chrono::seconds(60));
        form->BtnStart->Click();
    }
    Application->Run();
    EXPECT_FALSE(form->FAcquiring);
    if (closes) {
        EXPECT_EQ(closesTried, 1) << "the signal tried the settings again";
    }
}

class Termination : public ViewerChild, public ::testing::WithParamInterface<int> {};

TEST_P(Termination, DuringAStreamRunLeavesEveryLineFed)
{
    constexpr std::uint32_t last = 299;
    PtyTracker tracker;
    const pid_t child = StartStreamChild(tracker, last);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(READY)) << ReadChildLog();
    Feed(tracker, last, 1000);
    ASSERT_TRUE(WaitForFile(SHOWN)) << ReadChildLog();

    EXPECT_TRUE(EndsCleanly(child, GetParam()));
    // The signal comes as soon as the last sample is shown, mostly before the
    // log's flush delay has passed: then only the signal's flush puts the
    // last line into the file. A sample the receive thread
    // had to drop because a loaded machine held the window up for its whole
    // wait is no line, and no fault of the log's.
    EXPECT_EQ(LastOfNumberedLog(DataOut()), last);
}

TEST_P(Termination, DuringTheRequestLoopEndsItWithEveryLineShown)
{
    PtyTracker tracker;
    tracker.StartAnswering([](std::size_t n) { return GazeRecord(NumberedGaze(static_cast<std::uint32_t>(n + 1))); });
    const pid_t child =
        StartChild({std::string(CHILD_DIR) + "=" + dir.Path().string(),
                    std::string(CHILD_PORT) + "=" + tracker.SlavePath(), std::string(CHILD_MODE) + "=On Demand"});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(READY)) << ReadChildLog();

    EXPECT_TRUE(EndsCleanly(child, GetParam()));
    EXPECT_GT(LastOfNumberedLog(DataOut()), 0) << "answered samples were shown";
}

INSTANTIATE_TEST_SUITE_P(Signals, Termination, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

// A failed close leaves the exception dialog open, its own event loop
// running inside the close; the signal must end that loop too.
struct DialogCase {
    const char* name;
    const char* mode;
    int signal;
};

class TerminationWithTheDialogOpen : public ViewerChild, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(TerminationWithTheDialogOpen, EndsTheProgramWithTheLogWhole)
{
    constexpr std::uint32_t last = 299;
    const DialogCase& c = GetParam();
    PtyTracker tracker;
    pid_t child = -1;
    if (std::string(c.mode) == "Stream") {
        child = StartStreamChild(tracker, last, CLOSE_BLOCKED);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForFile(READY)) << ReadChildLog();
        Feed(tracker, last, 1000);
    } else {
        tracker.StartAnswering(
            [](std::size_t n) { return GazeRecord(NumberedGaze(static_cast<std::uint32_t>(n + 1))); });
        child = StartChild({std::string(CHILD_DIR) + "=" + dir.Path().string(),
                            std::string(CHILD_PORT) + "=" + tracker.SlavePath(), std::string(CHILD_MODE) + "=On Demand",
                            std::string(CHILD_CLOSE) + "=" + CLOSE_BLOCKED});
        ASSERT_GT(child, 0);
    }
    ASSERT_TRUE(WaitForFile(DIALOG)) << ReadChildLog();

    // A few seconds: the dialog never closes by itself.
    EXPECT_TRUE(EndsCleanly(child, c.signal, std::chrono::seconds(10)));
    if (std::string(c.mode) == "Stream")
        EXPECT_EQ(LastOfNumberedLog(DataOut()), last);
    else
        EXPECT_GT(LastOfNumberedLog(DataOut()), 0) << "answered samples were shown";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationWithTheDialogOpen,
                         ::testing::Values(DialogCase{"StreamSIGTERM", "Stream", SIGTERM},
                                           DialogCase{"RequestLoopSIGINT", "On Demand", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGKILL, as a crash or a power cut, gives the viewer no chance to write:
// data.out holds what reached it while the samples came.
enum class AtTheKill { StreamEnded, StreamGoingOn };

class KilledAfterTwoSecondsOfStreaming : public ViewerChild, public ::testing::WithParamInterface<AtTheKill> {};

TEST_P(KilledAfterTwoSecondsOfStreaming, DataOutHoldsEverySampleShownInWholeLines)
{
    constexpr double LINE_RATE = 1152;  // gaze packets a second at 115200 baud
    // Two seconds of samples; then two more seconds, in which the last of
    // them must reach the file, with the stream ended or still coming.
    constexpr auto awaited = static_cast<std::uint32_t>(2 * LINE_RATE);
    const std::uint32_t last = GetParam() == AtTheKill::StreamEnded ? awaited : 10 * awaited;
    PtyTracker tracker;
    const pid_t child = StartStreamChild(tracker, awaited);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(READY)) << ReadChildLog();
    Feed(tracker, last, LINE_RATE);
    ASSERT_TRUE(WaitForFile(SHOWN)) << ReadChildLog();
    std::this_thread::sleep_for(std::chrono::seconds(2));

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << ReadChildLog();
    const long logged = LastOfNumberedLog(DataOut());
    if (GetParam() == AtTheKill::StreamEnded)
        EXPECT_EQ(logged, static_cast<long>(awaited));
    else
        EXPECT_GE(logged, static_cast<long>(awaited));
}

INSTANTIATE_TEST_SUITE_P(Kill, KilledAfterTwoSecondsOfStreaming,
                         ::testing::Values(AtTheKill::StreamEnded, AtTheKill::StreamGoingOn), [](const auto& info) {
                             return std::string(info.param == AtTheKill::StreamEnded ? "StreamEnded" : "StreamGoingOn");
                         });

}  // namespace
