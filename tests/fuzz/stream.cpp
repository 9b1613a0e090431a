// Arbitrary bytes on the line, through the whole stream path of the real
// window (offscreen): the port on a pseudo-terminal, the receive thread's
// cutting into packets, the hand-off's checks and unpacking, the display
// and the sample log. Each input is sent during one "Continuous" run and
// followed by a numbered gaze sample and a start byte; once that sample is
// shown, "Stop" closes data.out, which must hold exactly the lines a model
// of the cutting and checks predicts: nothing lost, nothing made up.
#include "serial/COM.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TempDir.h"
#include "tracker/Decode.h"
#include "viewer/SampleLog.h"
#include "viewer/Viewer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_stream: %s\n", what.c_str());
    std::abort();
}

// The window's working directory, removed at exit. It is entered for each
// input only: the fuzzer reads its files by relative names in between.
const std::filesystem::path& Directory()
{
    static const TempDir dir("fuzz-stream");
    return dir.Path();
}

// The window and the tracker's end, made once and kept to the end of the
// process: Stream chosen, port open, and one start byte sent, so that every
// input meets the receive thread with a packet begun (its start byte alone).
struct Viewer {
    PtyTracker tracker;
    TTestForm* form = nullptr;

    Viewer()
    {
        const WorkingDirectory cwd(Directory());
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        TApplication::SetExceptionPresenter(
            [](const AnsiString&, const AnsiString& message) { Fail("exception shown: " + message); });
        new TApplication();
        Application->CreateForm(form);
        form->ProtocolSelectRG->SetItemIndex(0);
        form->BoxCOM->SetText(tracker.SlavePath());
        form->BoxRate->SetText("115200");
        form->BtnConn->Click();
        if (!tracker.Send(Bytes{START_MARK})) Fail("no line");
    }
};

// The log line of a gaze sample's decoded record, positions clamped.
std::string LogLine(const std::uint8_t* record)
{
    const auto word = [record](int at) { return record[at] * 256 + record[at + 1]; };
    return std::to_string(word(1)) + "  " + std::to_string(record[3]) + "  " + std::to_string(std::min(word(4), 261))
           + "  " + std::to_string(std::min(word(6), 241)) + "\r\n";
}

// The lines a stream gives: cut at start bytes into buffers of 30 (a byte
// that does not fit is dropped and the buffer starts again); a finished
// buffer counts when it starts with a start byte and holds its type's wire
// length; a gaze sample is shown when its unpacked type byte is 0.
std::string ExpectedLog(const Bytes& line)
{
    std::string log;
    Bytes buffer{START_MARK};
    const auto finish = [&] {
        if (buffer.empty() || !(buffer[0] & START_MARK)) return;
        if ((buffer[0] & ~START_MARK) != ptNormal
            || buffer.size() < static_cast<std::size_t>(WireLength(NORMAL_LENGTH))) {
            return;
        }
        std::uint8_t raw[PACKET_BUFFER_SIZE] = {};
        std::copy(buffer.begin(), buffer.end(), raw);
        raw[0] &= static_cast<std::uint8_t>(~START_MARK);
        std::uint8_t record[NORMAL_LENGTH];
        DecodePacket(raw, record, NORMAL_LENGTH);
        if (record[0] == ptNormal) log += LogLine(record);
    };
    for (const std::uint8_t byte : line) {
        if (byte & START_MARK) {
            finish();
            buffer.clear();
        }
        if (buffer.size() >= PACKET_BUFFER_SIZE) {
            buffer.clear();
            continue;
        }
        buffer.push_back(byte);
    }
    return log;
}

std::string ReadLog()
{
    std::ifstream in(SAMPLE_LOG_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool InRange(const AnsiString& percent)
{
    return percent.size() <= 3
           && std::all_of(percent.begin(), percent.end(), [](char c) { return c >= '0' && c <= '9'; })
           && !percent.empty() && std::stoi(percent) <= 100;
}

using Clock = std::chrono::steady_clock;

// The time the process's threads spent waiting for a processor so far
// (the kernel's run-queue delay).
Clock::duration RunQueueDelay()
{
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        long long running = 0, waiting = 0;
        if (std::ifstream(task.path() / "schedstat") >> running >> waiting) total += waiting;
    }
    return std::chrono::nanoseconds(total);
}

// The receive thread gives up a packet the window has not taken within
// 100 ms, as it should for a window that is stuck. A busy machine can keep
// a thread from running that long: when the threads waited for a processor
// for so long in all during an input, its lines are unpredictable, not wrong.
constexpr auto BUSY_MACHINE = std::chrono::milliseconds(50);

// Processes the window's messages until the packet shown is `record`.
bool ShownWithin(TTestForm* form, const Bytes& record, std::chrono::seconds within)
{
    const auto deadline = Clock::now() + within;
    while (!std::equal(record.begin(), record.end(), form->FPacket)) {
        if (Clock::now() > deadline) return false;
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

}  // namespace

// The font library leaks a little while the first window is laid out; that
// is no finding of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Viewer* viewer = new Viewer;
    static std::uint32_t run = 0;
    // Short enough for the pseudo-terminal to take at once: the window
    // never waits in the send.
    if (size > 1024) return 0;
    TTestForm* form = viewer->form;
    const WorkingDirectory cwd(Directory());

    // The input, then a gaze sample of this run's number, then the start
    // byte that finishes it.
    const testsupport::GazeSample marker = testsupport::NumberedGaze(++run);
    const Bytes markerRecord = testsupport::GazeRecord(marker);
    Bytes line(data, data + size);
    const Bytes markerPacket = testsupport::GazePacket(marker);
    line.insert(line.end(), markerPacket.begin(), markerPacket.end());
    line.push_back(START_MARK);

    const Clock::duration delayBefore = RunQueueDelay();
    form->BtnStart->Click();
    if (!viewer->tracker.Send(line)) Fail("the viewer stopped reading the line");
    const bool shown = ShownWithin(form, markerRecord, std::chrono::seconds(10));
    if (!shown) {
        // Tell a packet dropped on the way from one that never came out.
        Bytes again = markerPacket;
        again.push_back(START_MARK);
        if (!viewer->tracker.Send(again) || !ShownWithin(form, markerRecord, std::chrono::seconds(10))) {
            Fail("the closing gaze sample was not shown, nor when sent again");
        }
    }
    form->BtnStop->Click();

    if (RunQueueDelay() - delayBefore < BUSY_MACHINE) {
        if (!shown) Fail("the closing gaze sample was dropped: sent again, it was shown");
        const std::string expected = ExpectedLog(line);
        const std::string logged = ReadLog();
        if (logged != expected) Fail("data.out holds\n" + logged + "\nbut the line gave\n" + expected);
    }
    if (!InRange(form->Label17->Caption()) || !InRange(form->Label19->Caption())) Fail("eye position out of range");
    return 0;
}
