// Soak: the real window (offscreen) takes numbered gaze samples at the line
// rate of 115200 baud (1152 packets a second) for a long run, with data.out
// open and transfer on to a server that reads. Not part of CI. Run by hand:
//
//   build/bin/soak_bench [seconds]      (default 600)
//
// Reports samples lost from data.out (target 0), records torn or out of
// stream order at the server (target 0), resident memory at the end minus
// after the first minute (target under 1 MB), and the process's CPU.
//
// The tracker's end and the server run in a child process, so that the
// figures are the viewer's own: the server keeps every byte it receives.
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TcpSink.h"
#include "tests/support/TempDir.h"
#include "viewer/Calibration.h"
#include "viewer/Viewer.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::GazeSample;
using testsupport::NumberedGaze;

constexpr double LINE_RATE = 1152;  // gaze packets a second at 115200 baud
constexpr std::size_t RECORD_SIZE = 256;

// One line over a pipe between the two processes.
void Say(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(2);
}

std::string Hear(int fd)
{
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::string RecordOf(const GazeSample& s)
{
    std::string record(RECORD_SIZE, '\0');
    std::snprintf(record.data(), RECORD_SIZE, "%d  %d\n", s.x * 100 / 261, s.y * 100 / 241);
    return record;
}

// "%d  %d\n", a zero byte and zeros to the end.
bool WellFormed(const std::string& record)
{
    const std::size_t end = record.find('\0');
    int x = 0, y = 0, used = 0;
    return end != std::string::npos && std::sscanf(record.c_str(), "%d  %d\n%n", &x, &y, &used) == 2
           && static_cast<std::size_t>(used) == end && record.find_first_not_of('\0', end) == std::string::npos;
}

// The child: the tracker's end streams `samples` numbered gaze samples at the
// line rate, then a target point that ends the last; the server reads.
[[noreturn]] void TrackerAndServer(int in, int out, std::size_t samples)
{
    PtyTracker tracker;
    TcpSink sink;
    Say(out, tracker.SlavePath() + " " + sink.PortText());
    if (Hear(in) != "start") std::_Exit(2);
    tracker.StartStream(
        [samples](std::size_t n) {
            if (n < samples) return testsupport::GazePacket(NumberedGaze(static_cast<std::uint32_t>(n)));
            if (n == samples) return testsupport::PackStreamPacket(testsupport::NumberedTargetRecord(0));
            return PtyTracker::Bytes{};
        },
        {LINE_RATE, {}});
    while (!tracker.WorkerDone()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Say(out, "written " + std::to_string(tracker.PacketsWritten()) + " " + std::to_string(tracker.WorkerFailed()));

    if (Hear(in) != "disconnected") std::_Exit(2);
    for (int i = 0; i < 1000 && !sink.Ended(0); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::uint8_t> bytes = sink.Bytes(0);
    std::size_t torn = bytes.size() % RECORD_SIZE != 0, misordered = 0;
    const std::size_t records = bytes.size() / RECORD_SIZE;
    // Records follow the samples in order; a missing one is skipped over.
    const auto expected = [](std::size_t n) { return RecordOf(NumberedGaze(static_cast<std::uint32_t>(n))); };
    std::size_t sample = 0;
    for (std::size_t i = 0; i < records; ++i) {
        const std::string record(bytes.begin() + i * RECORD_SIZE, bytes.begin() + (i + 1) * RECORD_SIZE);
        if (!WellFormed(record)) {
            ++torn;
            continue;
        }
        std::size_t next = sample;
        while (next < samples && next < sample + 1000 && record != expected(next)) ++next;
        if (next < samples && record == expected(next)) {
            sample = next + 1;
        } else {
            ++misordered;
        }
    }
    Say(out, std::to_string(records) + " " + std::to_string(torn) + " " + std::to_string(misordered));
    std::_Exit(0);
}

long ResidentKilobytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// data.out's lines: how many, and how many do not carry a number above the
// line before (a sample's number is in its pupil diameter and scene plane).
struct LogCheck {
    std::size_t lines = 0;
    std::size_t outOfOrder = 0;
};

LogCheck CheckLog()
{
    LogCheck check;
    std::ifstream in("data.out", std::ios::binary);
    long previous = -1;
    for (std::string line; std::getline(in, line); ++check.lines) {
        int pupil = 0, plane = 0, x = 0, y = 0;
        const bool read = std::sscanf(line.c_str(), "%d  %d  %d  %d", &pupil, &plane, &x, &y) == 4;
        const long number = static_cast<long>(plane) << 16 | pupil;
        const GazeSample expected = NumberedGaze(static_cast<std::uint32_t>(number));
        if (!read || number <= previous || x != expected.x || y != expected.y) ++check.outOfOrder;
        previous = number;
    }
    return check;
}

// How late a thread that only sleeps 10 ms at a time wakes: the machine's
// own hold-ups, which no code of the viewer causes.
class Oversleep {
public:
    Oversleep()
        : FThread([this] {
              while (!FStop) {
                  const auto before = Clock::now();
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  const auto late = Clock::now() - before - std::chrono::milliseconds(10);
                  FLongest = std::max(FLongest.load(), late);
                  if (late >= std::chrono::milliseconds(50)) ++FLate;
              }
          })
    {}
    ~Oversleep()
    {
        FStop = true;
        FThread.join();
    }
    double LongestMs() const { return std::chrono::duration<double, std::milli>(FLongest.load()).count(); }
    std::size_t Late() const { return FLate; }

private:
    std::atomic<bool> FStop{false};
    std::atomic<Clock::duration> FLongest{Clock::duration::zero()};
    std::atomic<std::size_t> FLate{0};
    std::thread FThread;
};

}  // namespace

int main(int argc, char** argv)
{
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 600;
    const auto samples = static_cast<std::size_t>(static_cast<double>(seconds) * LINE_RATE);

    // The child is made before any thread of ours exists.
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return 2;
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) TrackerAndServer(toChild[0], fromChild[1], samples);
    const std::string where = Hear(fromChild[0]);
    const std::string slave = where.substr(0, where.find(' '));
    const std::string port = where.substr(where.find(' ') + 1);

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir dir("soak-bench");
    WorkingDirectory cwd(dir.Path());
    new TApplication();
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    form->BoxCOM->SetText(slave);
    form->BoxRate->SetText("115200");
    form->BtnConn->Click();
    form->ProtocolSelectRG->SetItemIndex(0);
    form->Edit1->SetText("127.0.0.1");
    form->Edit2->SetText(port);
    form->Button1->Click();
    form->Button2->Click();
    form->BtnStart->Click();

    std::printf("%zu gaze samples at %.0f a second (%ld s), data.out open, transfer on\n", samples, LINE_RATE, seconds);
    std::fflush(stdout);
    Say(toChild[1], "start");
    const auto start = Clock::now();
    const double cpuAtStart = CpuSeconds();
    std::optional<long> residentAfterMinute;
    const Oversleep oversleep;
    // The window's loop runs this every 10 ms when free: a longer gap is a
    // hold-up (its own work, or the machine's).
    Clock::duration longestGap{};
    std::size_t gapsOver100ms = 0;
    auto lastTick = Clock::now();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, now - lastTick);
        if (now - lastTick >= std::chrono::milliseconds(100)) ++gapsOver100ms;
        lastTick = now;
    });
    tick.start();

    // The window's own loop runs; a timer on its thread watches the child.
    ::fcntl(fromChild[0], F_SETFL, O_NONBLOCK);
    std::string written;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!residentAfterMinute && Clock::now() - start >= std::chrono::minutes(1)) {
            residentAfterMinute = ResidentKilobytes();
        }
        char c = 0;
        while (::read(fromChild[0], &c, 1) == 1) {
            if (c == '\n')
                Application->Terminate();
            else
                written += c;
        }
    });
    watch.start();
    Application->Run();
    watch.stop();
    tick.stop();
    ::fcntl(fromChild[0], F_SETFL, 0);

    // The target point after the last sample ends it.
    const AnsiString lastPupil = IntToStr(NumberedGaze(static_cast<std::uint32_t>(samples - 1)).pupil);
    for (int i = 0; i < 5000 && PupilDiameter != lastPupil; ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuAtStart;
    const long residentAtEnd = ResidentKilobytes();
    form->BtnStop->Click();
    form->Button3->Click();
    Say(toChild[1], "disconnected");

    std::size_t records = 0, torn = 0, misordered = 0;
    std::sscanf(Hear(fromChild[0]).c_str(), "%zu %zu %zu", &records, &torn, &misordered);
    int status = 0;
    ::waitpid(child, &status, 0);
    const LogCheck log = CheckLog();

    std::printf("tracker end: %s (packets written, write failed)\n", written.c_str());
    std::printf("samples lost from data.out:      %zu of %zu (lines out of order or malformed: %zu)\n",
                samples - std::min(samples, log.lines), samples, log.outOfOrder);
    std::printf("records at the server:           %zu, torn %zu, out of stream order %zu, missing %zu\n", records, torn,
                misordered, samples - std::min(samples, records));
    if (residentAfterMinute) {
        std::printf("resident memory:                 %ld kB after 1 min, %ld kB at the end: %+ld kB\n",
                    *residentAfterMinute, residentAtEnd, residentAtEnd - *residentAfterMinute);
    } else {
        std::printf("resident memory:                 %ld kB at the end (run shorter than a minute)\n", residentAtEnd);
    }
    std::printf("CPU of the process:              %.1f s in %.1f s: %.1f %% of one core\n", cpu, wall,
                100 * cpu / wall);
    std::printf("window's loop held up:           longest %.1f ms, %zu times 100 ms or more\n",
                std::chrono::duration<double, std::milli>(longestGap).count(), gapsOver100ms);
    std::printf("a sleeping thread woke late:     longest %.1f ms, %zu times 50 ms or more\n", oversleep.LongestMs(),
                oversleep.Late());
    delete Application;
    return 0;
}
