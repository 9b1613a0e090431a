// Acquisition through the real window (offscreen), run by hand:
//   acquisition_bench [--quick] [--on-demand]
// (--on-demand: only (d) and (e))
// (a) samples lost over a long Stream run at the line rate of 115200 baud
//     (1152 gaze packets a second), counted by the numbers in data.out;
// (b) the zero-loss ceiling: the highest rate delivered with none lost, as
//     a multiple of the line rate;
// (c) CPU of this process at the line rate, and idle in Stream mode with
//     the port open and no data;
// (d) On Demand samples a second with a tracker end that answers at once,
//     and with replies cut in two (after 1 to 7 bytes in turn) with a pause
//     between the parts; every logged line is checked against the samples
//     sent, so a sample made up of two replies shows as "made up";
// (e) CPU of this process while the request loop runs with no port open.
// The tracker end runs in a child process forked before anything else, so
// its work is not counted in this process's CPU time.
#include "serial/COM.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TempDir.h"
#include "tracker/Decode.h"
#include "viewer/Viewer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::GazePacket;
using testsupport::NumberedGaze;

constexpr double LINE_RATE = 1152;  // gaze packets a second at 115200 baud

// --- The tracker end's process -------------------------------------------

enum Command : int { Stream, Answer, StopAnswering, Quit };

struct Order {
    Command command;
    double packetsPerSecond;  // 0: as fast as the line takes them
    std::uint32_t first;
    std::uint32_t count;
    int splitPauseUs = -1;  // Answer: the pause between a reply's parts; -1: one part
};

struct Report {
    std::uint64_t packets;  // whole packets or replies written
    double seconds;         // from the first write to the last
};

struct TrackerProcess {
    pid_t pid = -1;
    int orders = -1;
    int reports = -1;

    Report Run(const Order& order) const
    {
        Send(order);
        return Wait();
    }
    void Send(const Order& order) const
    {
        if (write(orders, &order, sizeof order) != sizeof order) std::abort();
    }
    // Waits for the report, running the window's events meanwhile.
    Report Wait() const
    {
        Report report{};
        for (;;) {
            pollfd entry{reports, POLLIN, 0};
            if (poll(&entry, 1, 0) > 0) break;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (read(reports, &report, sizeof report) != sizeof report) std::abort();
        return report;
    }
};

void ServeOrders(PtyTracker& tracker, int orders, int reports)
{
    Order order{};
    while (read(orders, &order, sizeof order) == sizeof order && order.command != Quit) {
        const auto start = Clock::now();
        if (order.command == Stream) {
            const Order o = order;
            PtyStreamOptions options;
            options.packetsPerSecond = o.packetsPerSecond;
            tracker.StartStream(
                [o](std::size_t n) -> PtyTracker::Bytes {
                    if (n < o.count) return GazePacket(NumberedGaze(o.first + static_cast<std::uint32_t>(n)));
                    // A lone start byte lets the last packet be posted.
                    if (n == o.count) return {START_MARK | ptNormal};
                    return {};
                },
                options);
            while (!tracker.WorkerDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (order.command == Answer) {
            const Order o = order;
            tracker.StartAnsweringInParts([o](std::size_t n) {
                const PtyTracker::Bytes record =
                    testsupport::GazeRecord(NumberedGaze(o.first + static_cast<std::uint32_t>(n)));
                if (o.splitPauseUs < 0) return PtyReply{{record}};
                return SplitReply(record, n % (record.size() - 1) + 1, std::chrono::microseconds(o.splitPauseUs));
            });
            continue;  // reported at StopAnswering
        }
        const std::uint64_t packets = tracker.PacketsWritten();
        tracker.StopWorker();
        const Report report{packets, std::chrono::duration<double>(Clock::now() - start).count()};
        if (write(reports, &report, sizeof report) != sizeof report) break;
    }
    tracker.StopWorker();
}

TrackerProcess StartTrackerProcess(PtyTracker& tracker)
{
    int orders[2], reports[2];
    if (pipe(orders) != 0 || pipe(reports) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(orders[1]);
        close(reports[0]);
        ServeOrders(tracker, orders[0], reports[1]);
        _exit(0);
    }
    close(orders[0]);
    close(reports[1]);
    return {pid, orders[1], reports[0]};
}

// --- The window's side ---------------------------------------------------

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The numbers of the gaze samples data.out holds in first..first+count-1.
std::size_t Logged(std::uint32_t first, std::uint32_t count)
{
    std::ifstream in("data.out", std::ios::binary);
    std::set<std::uint32_t> seen;
    unsigned pupil = 0, plane = 0, x = 0, y = 0;
    while (in >> pupil >> plane >> x >> y) {
        const std::uint32_t n = plane << 16 | pupil;
        if (n >= first && n - first < count) seen.insert(n);
    }
    return seen.size();
}

struct LogCheck {
    std::size_t sent = 0;    // lines that are a numbered sample of the run
    std::size_t madeUp = 0;  // lines that are no sample sent
    bool inOrder = true;     // the samples sent come in increasing numbers
};

// Reads data.out against the numbered samples from `first` on.
LogCheck CheckLog(std::uint32_t first)
{
    std::ifstream in("data.out", std::ios::binary);
    LogCheck check;
    unsigned pupil = 0, plane = 0, x = 0, y = 0;
    std::uint32_t last = 0;
    while (in >> pupil >> plane >> x >> y) {
        const std::uint32_t n = plane << 16 | pupil;
        const testsupport::GazeSample s = NumberedGaze(n);
        if (n < first || x != s.x || y != s.y) {
            ++check.madeUp;
            continue;
        }
        if (check.sent > 0 && n <= last) check.inOrder = false;
        last = n;
        ++check.sent;
    }
    return check;
}

struct StreamRun {
    std::uint32_t offered;
    std::size_t lost;
    double deliveredRate;
    double cpuPercent;
};

// One Stream run with a fresh data.out: `seconds` of numbered samples at
// `rate` (0: full speed, `count` samples).
StreamRun RunStream(TTestForm* form, const TrackerProcess& tracker, double rate, double seconds, std::uint32_t count)
{
    static std::uint32_t next = 0;
    const std::uint32_t first = next;
    if (rate > 0) count = static_cast<std::uint32_t>(rate * seconds);
    next += count + 1;

    form->BtnStart->Click();
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    const Report report = tracker.Run({Stream, rate, first, count});
    RunEventsFor(0.3);  // the last posts drain
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    form->BtnStop->Click();

    const std::size_t logged = Logged(first, count);
    return {count, count - logged, static_cast<double>(report.packets) / report.seconds, 100 * cpu / wall};
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool quick = false, onDemandOnly = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        onDemandOnly = onDemandOnly || std::strcmp(argv[i], "--on-demand") == 0;
    }
    const double longRun = quick ? 5 : 60;
    const double ceilingRun = quick ? 2 : 10;
    const double idleRun = quick ? 2 : 10;
    const double onDemandRun = quick ? 2 : 10;

    // Before any thread exists: the tracker end's own process.
    PtyTracker pty;
    const TrackerProcess tracker = StartTrackerProcess(pty);

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv, "acquisition-bench");
    TempDir dir("acquisition-bench");
    WorkingDirectory cwd(dir.Path());

    TTestForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    form->ProtocolSelectRG->SetItemIndex(0);
    form->BoxCOM->SetText(pty.SlavePath());
    form->BoxRate->SetText("115200");
    form->BtnConn->Click();
    RunEventsFor(0.2);

    // (c) idle first: Stream, port open, no data.
    if (!onDemandOnly) {
        const double cpu0 = CpuSeconds();
        const auto wall0 = Clock::now();
        RunEventsFor(idleRun);
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        std::printf("(c) idle in Stream, port open: CPU %.2f %% of one core over %.0f s\n",
                    100 * (CpuSeconds() - cpu0) / wall, wall);
    }

    // (a) and (c) at the line rate.
    if (!onDemandOnly) {
        const StreamRun run = RunStream(form, tracker, LINE_RATE, longRun, 0);
        std::printf("(a) line rate %.0f packets/s for %.0f s: %u offered, %zu lost, %.0f packets/s delivered\n",
                    LINE_RATE, longRun, run.offered, run.lost, run.deliveredRate);
        std::printf("(c) at the line rate: CPU %.1f %% of one core\n", run.cpuPercent);
    }

    // (b) the zero-loss ceiling.
    if (!onDemandOnly) {
        double ceiling = 0;
        for (double multiple : {2.0, 5.0, 10.0, 20.0, 30.0, 50.0, 0.0}) {
            const double rate = multiple * LINE_RATE;
            // Full speed: as many as 50x the line rate would send.
            const StreamRun run =
                RunStream(form, tracker, rate, ceilingRun, static_cast<std::uint32_t>(50 * LINE_RATE * ceilingRun));
            const double delivered = run.deliveredRate / LINE_RATE;
            std::printf("(b) offered %s: delivered %.1fx line rate, %u offered, %zu lost\n",
                        multiple > 0 ? (std::to_string(static_cast<int>(multiple)) + "x").c_str() : "full speed",
                        delivered, run.offered, run.lost);
            if (run.lost == 0 && delivered > ceiling) ceiling = delivered;
        }
        std::printf("(b) zero-loss ceiling: %.1fx the line rate\n", ceiling);
    }

    // (d) On Demand: whole replies, then replies in two parts.
    form->ProtocolSelectRG->SetItemIndex(1);
    std::uint32_t first = 10'000'000;
    for (int pauseUs : {-1, 0, 500, 1000, 2000, 4000}) {
        tracker.Send({Answer, 0, first, 0, pauseUs});
        QTimer::singleShot(static_cast<int>(onDemandRun * 1000), [form] { form->BtnStop->Click(); });
        const auto wall0 = Clock::now();
        form->BtnStart->Click();  // the request loop, until the timer's "Stop"
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        tracker.Send({StopAnswering, 0, 0, 0});
        const Report report = tracker.Wait();
        const LogCheck log = CheckLog(first);
        const std::string replies = pauseUs < 0 ? std::string("whole replies")
                                                : "replies in two parts " + std::to_string(pauseUs) + " us apart";
        std::printf("(d) On Demand, %s: %.0f samples/s logged (%llu replies in %.1f s), %zu made up, %s\n",
                    replies.c_str(), static_cast<double>(log.sent) / wall,
                    static_cast<unsigned long long>(report.packets), wall, log.madeUp,
                    log.inOrder ? "in order" : "OUT OF ORDER");
        first += 1'000'000;
    }

    // (e) The request loop with no port open.
    {
        form->FCom->Close();
        QTimer::singleShot(static_cast<int>(idleRun * 1000), [form] { form->BtnStop->Click(); });
        const double cpu0 = CpuSeconds();
        const auto wall0 = Clock::now();
        form->BtnStart->Click();
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        std::printf("(e) request loop, no port open: CPU %.1f %% of one core over %.0f s\n",
                    100 * (CpuSeconds() - cpu0) / wall, wall);
    }

    tracker.Send({Quit, 0, 0, 0});
    waitpid(tracker.pid, nullptr, 0);
    return 0;
}
