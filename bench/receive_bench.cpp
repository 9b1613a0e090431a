// The receive path alone: the stream receive thread reading a pseudo-
// terminal, and a minimal window that takes every post with the hand-off
// and counts numbered gaze samples. Reports, for paced streams and one at
// full speed, the rate the tracker end really delivered (a pty slows its
// writer when the reader lags), the samples lost, and the CPU the viewer's
// side used; and the CPU of an idle receive thread with the port open and
// closed. A plain program: build/bin/receive_bench [seconds per run [multiple
// of the line rate, 0 for full speed: that run alone]].
#include "platform/Comm.h"
#include "platform/NamedMutex.h"
#include "serial/COM.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tracker/Handoff.h"
#include "tracker/ReceiveThr.h"
#include "vcl/Forms.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

// Gaze packets per second that fill a line of 115200 baud (10 bytes of 10
// bits each).
constexpr double kLineRate = 1152;

std::chrono::nanoseconds ProcessCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto total = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return total(usage.ru_utime) + total(usage.ru_stime);
}

// Takes every post as the viewer does and checks the numbers run on.
class CountingWindow : public TForm {
public:
    CountingWindow(HANDLE mutex) : TForm(nullptr), FMutex(mutex) {}

    TReceiveThr* receiver = nullptr;
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> lost{0};
    std::atomic<std::uint64_t> outOfOrder{0};

    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_PACKET_OVERFLOW) return;
        if (Message.Msg != WM_PACKET_READY) return TForm::WndProc(Message);
        TakePostedPacket(FMutex, *receiver, Message.WParam, Message.LParam, FRaw, FPacket, FLength, [this] {
            if (FLength != NORMAL_LENGTH || FPacket[0] != ptNormal) return;
            const GazeSample sample{static_cast<std::uint16_t>(FPacket[1] << 8 | FPacket[2]), FPacket[3], 0, 0};
            const std::uint32_t number = GazeNumber(sample);
            if (number < FNext) {
                ++outOfOrder;
            } else {
                lost += number - FNext;
                FNext = number + 1;
            }
            ++received;
        });
    }

private:
    HANDLE FMutex;
    std::uint8_t FRaw[PACKET_BUFFER_SIZE] = {};
    std::uint8_t FPacket[PACKET_BUFFER_SIZE] = {};
    int FLength = 0;
    std::uint32_t FNext = 0;
};

// The receive thread, its port on a fresh pty, the window and the event
// loop of the window's thread, for one run.
struct Rig {
    TApplication app;
    PtyTracker tracker;
    TCOM com{nullptr};
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    CountingWindow window{mutex};
    TReceiveThr receiver{&window, &com, mutex};

    Rig()
    {
        window.receiver = &receiver;
        if (!com.Open(tracker.SlavePath(), 115200)) {
            std::fprintf(stderr, "cannot open %s\n", tracker.SlavePath().c_str());
            std::exit(1);
        }
    }
    ~Rig()
    {
        receiver.Shutdown();
        CloseHandle(mutex);
    }

    // Runs the window's event loop until `control`, on a thread of its own,
    // returns.
    template <typename Control>
    void RunWhile(Control control)
    {
        std::thread controller([&] {
            control();
            app.Terminate();
        });
        app.Run();
        controller.join();
    }
};

// Streams numbered gaze samples for `seconds` at `rate` (0: full speed).
void StreamRun(double rate, double seconds)
{
    Rig rig;
    rig.receiver.Resume();
    const auto cpuBefore = ProcessCpu();
    const auto start = Clock::now();
    Clock::time_point end;
    rig.RunWhile([&] {
        const auto deadline =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        rig.tracker.StartStream(
            [deadline](std::size_t n) {
                return Clock::now() < deadline ? GazePacket(NumberedGaze(static_cast<std::uint32_t>(n)))
                                               : PtyTracker::Bytes{};
            },
            {rate, std::nullopt});
        while (!rig.tracker.WorkerDone()) std::this_thread::sleep_for(10ms);
        end = Clock::now();
        // The last packet is posted by the next start byte.
        rig.tracker.Send({START_MARK | ptTargetPoint});
        const auto guard = Clock::now() + 10s;
        while (rig.window.received + rig.window.lost < rig.tracker.PacketsWritten() && Clock::now() < guard) {
            std::this_thread::sleep_for(1ms);
        }
    });
    const double elapsed = std::chrono::duration<double>(end - start).count();
    const double viewerCpu =
        std::chrono::duration<double>(ProcessCpu() - cpuBefore - rig.tracker.WorkerCpuTime()).count();
    const auto written = rig.tracker.PacketsWritten();
    const auto missing = written - rig.window.received;
    const double delivered = static_cast<double>(written) / elapsed;
    std::printf("%-12s %10.0f %7.1fx %10llu %8llu %6llu %8.1f %%\n",
                rate > 0 ? std::to_string(static_cast<long>(rate)).c_str() : "full speed", delivered,
                delivered / kLineRate, static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(missing), static_cast<unsigned long long>(rig.window.outOfOrder),
                100 * viewerCpu / elapsed);
    std::fflush(stdout);
}

// No data: the thread waits for input on an open port, or with none open.
void IdleRun(bool portOpen, double seconds)
{
    Rig rig;
    if (!portOpen) rig.com.Close();
    rig.receiver.Resume();
    std::this_thread::sleep_for(100ms);
    const auto cpuBefore = ProcessCpu();
    const auto start = Clock::now();
    rig.RunWhile([&] { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = std::chrono::duration<double>(ProcessCpu() - cpuBefore).count();
    std::printf("idle, port %-6s CPU %.2f %% of one core\n", portOpen ? "open" : "closed", 100 * cpu / elapsed);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    // A multiple of the line rate given: that run alone (0: full speed).
    const bool one = argc > 2;
    std::printf("receive path alone, %.0f s per run; line rate %.0f gaze packets/s\n", seconds, kLineRate);
    if (!one) {
        IdleRun(true, seconds);
        IdleRun(false, seconds);
    }
    std::printf("%-12s %10s %8s %10s %8s %6s %10s\n", "offered/s", "deliv./s", "x line", "sent", "lost", "order",
                "CPU viewer");
    if (one) {
        StreamRun(std::atof(argv[2]) * kLineRate, seconds);
        return 0;
    }
    for (const double multiple : {1.0, 10.0, 20.0, 30.0, 50.0}) StreamRun(multiple * kLineRate, seconds);
    StreamRun(0, seconds);
    return 0;
}
