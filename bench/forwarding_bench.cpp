// Forwarding at the tracker's line rate, through the whole viewer: the real
// window (offscreen) in Stream mode on a pseudo-terminal, the records going
// to a server on 127.0.0.1. Run by hand:
//
//   build/bin/forwarding_bench [samples]      (default 20000)
//
// The window is on Qt's offscreen platform unless QT_QPA_PLATFORM names
// another; on an X display its paints wait for the display server, e.g.
// under a virtual one:
//
//   Xvfb :99 -screen 0 1280x1024x24 &
//   DISPLAY=:99 QT_QPA_PLATFORM=xcb build/bin/forwarding_bench
//
// 1. Latency, with and without TCP_NODELAY: from the last byte of a gaze
//    packet written to the pseudo-terminal to its whole record read by the
//    server, p50 and p99. The tracker's bytes come as on the wire at 115200
//    baud (one byte every 86.8 us, 1152 gaze packets a second). The
//    receive thread finishes a packet only at the start byte of the next,
//    so the time from that start byte to the record is shown as well: it is
//    the viewer's own share.
//    A breakdown times one sample's display and one record's trip from the
//    send to the server's read on their own.
// 2. A server that stopped reading (its buffers and ours full): the longest
//    time the window's thread was busy in one go while samples stream (one
//    hand-off, display, log line and send), samples lost from data.out, and
//    the longest single record send measured on its own.
#include "forwarding/Connect.h"
#include "forwarding/Forwarding.h"
#include "forwarding/Record.h"
#include "forwarding/RecordSender.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TcpSink.h"
#include "tests/support/TempDir.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::GazePacket;
using testsupport::GazeSample;

constexpr double BAUD = 115200;
// 10 bits a byte on the wire (start, 8 data, stop).
const auto BYTE_TIME = std::chrono::nanoseconds(static_cast<long long>(1e9 * 10 / BAUD));

// Sample n moves by more than a percent each step, so consecutive records
// differ and a lost sample shows.
GazeSample Sample(std::size_t n)
{
    return {static_cast<std::uint16_t>(n & 0xFFFF), static_cast<std::uint8_t>(n >> 16 & 0xFF),
            static_cast<std::uint16_t>(n * 3 % 262), static_cast<std::uint16_t>(n * 7 % 242)};
}

std::string RecordOf(const GazeSample& s)
{
    char record[NET_RECORD_SIZE];
    WriteNetRecord(record, s.x * 100 / 261, s.y * 100 / 241);
    return std::string(record, NET_RECORD_SIZE);
}

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void PrintTimes(const char* what, const std::vector<double>& micros)
{
    std::printf("  %-42s p50 %8.1f us  p99 %8.1f us  max %8.1f us\n", what, Percentile(micros, 0.50),
                Percentile(micros, 0.99), Percentile(micros, 1.0));
}

// Sleeps until shortly before `due` (a sleep may overshoot by tens of
// microseconds), then spins to it.
void AwaitTime(Clock::time_point due)
{
    std::this_thread::sleep_until(due - std::chrono::microseconds(150));
    while (Clock::now() < due) {
    }
}

// The tracker's end at the line's pace, noting when each packet's first and
// last byte went out. What the viewer's timing hangs on is where a packet
// ends and where the next start byte comes, so each packet goes out in two
// writes at the times the wire would carry them: its start byte, then the
// rest when its last byte would arrive. A target point after the last sample
// ends that sample.
class LineWriter {
public:
    LineWriter(int fd, std::size_t samples) : FFd(fd), FFirst(samples), FLast(samples)
    {
        for (std::size_t n = 0; n < samples; ++n) FPackets.push_back(GazePacket(Sample(n)));
        FPackets.push_back(testsupport::PackStreamPacket(testsupport::NumberedTargetRecord(0)));
    }

    void Start()
    {
        FThread = std::thread([this] { Run(); });
    }
    void Join() { FThread.join(); }
    std::size_t PacketsWritten() const { return FWritten; }
    bool Done() const { return FDone; }
    Clock::time_point First(std::size_t n) const { return FFirst[n]; }
    Clock::time_point Last(std::size_t n) const { return FLast[n]; }

private:
    void Write(const std::uint8_t* bytes, std::size_t count)
    {
        while (count > 0) {
            const ssize_t written = ::write(FFd, bytes, count);
            if (written > 0) {
                bytes += written;
                count -= static_cast<std::size_t>(written);
            }
        }
    }

    void Run()
    {
        auto due = Clock::now() + std::chrono::milliseconds(1);
        for (std::size_t n = 0; n < FPackets.size(); ++n) {
            const std::vector<std::uint8_t>& packet = FPackets[n];
            AwaitTime(due);
            Write(packet.data(), 1);
            if (n < FFirst.size()) FFirst[n] = Clock::now();
            due += BYTE_TIME * static_cast<int>(packet.size() - 1);
            AwaitTime(due);
            Write(packet.data() + 1, packet.size() - 1);
            if (n < FLast.size()) FLast[n] = Clock::now();
            due += BYTE_TIME;
            ++FWritten;
        }
        FDone = true;
    }

    int FFd;
    std::vector<std::vector<std::uint8_t>> FPackets;
    std::vector<Clock::time_point> FFirst;
    std::vector<Clock::time_point> FLast;
    std::atomic<std::size_t> FWritten{0};
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// The server for the latency runs: a blocking reader that notes when each
// whole record arrived, with nothing between the socket and the clock.
class TimingServer {
public:
    explicit TimingServer(std::size_t records)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListener, 1) != 0
            || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        FPort = ntohs(addr.sin_port);
        FBytes.reserve(records * NET_RECORD_SIZE);
        FTimes.reserve(records);
        FThread = std::thread([this] { Run(); });
    }

    ~TimingServer()
    {
        WaitForEnd();
        ::close(FListener);
    }

    // Once the client closed the connection, the records may be read.
    void WaitForEnd()
    {
        if (FThread.joinable()) FThread.join();
    }

    std::uint16_t Port() const { return FPort; }
    std::size_t Count() const { return FCount; }
    std::string Record(std::size_t i) const { return FBytes.substr(i * NET_RECORD_SIZE, NET_RECORD_SIZE); }
    Clock::time_point Time(std::size_t i) const { return FTimes[i]; }

private:
    void Run()
    {
        const int fd = ::accept(FListener, nullptr, nullptr);
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            const auto now = Clock::now();
            FBytes.append(chunk, static_cast<std::size_t>(got));
            while (FTimes.size() < FBytes.size() / NET_RECORD_SIZE) FTimes.push_back(now);
            FCount = FTimes.size();
        }
        ::close(fd);
    }

    int FListener = -1;
    std::uint16_t FPort = 0;
    std::string FBytes;
    std::vector<Clock::time_point> FTimes;
    std::atomic<std::size_t> FCount{0};
    std::thread FThread;
};

// A fresh window with the port open in Stream mode, "Continuous" on (so
// data.out is written), connected to the server with transfer on.
TTestForm* StartViewer(PtyTracker& tracker, std::uint16_t serverPort)
{
    new TApplication();
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    form->BoxCOM->SetText(tracker.SlavePath());
    form->BoxRate->SetText("115200");
    form->BtnConn->Click();
    form->ProtocolSelectRG->SetItemIndex(0);
    form->BtnStart->Click();
    form->Edit1->SetText("127.0.0.1");
    form->Edit2->SetText(std::to_string(serverPort));
    form->Button1->Click();
    form->Button2->Click();
    if (!TransferOn) {
        std::fprintf(stderr, "no connection to the server\n");
        std::exit(1);
    }
    return form;
}

// Runs the window's message loop until `done` holds (checked from a thread
// of its own).
void RunUntil(const std::function<bool()>& done)
{
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!done() && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Application->Terminate();
    });
    Application->Run();
    stop = true;
    watcher.join();
}

void StopViewer(TTestForm* form)
{
    form->BtnStop->Click();
    form->Button3->Click();
    delete Application;
}

std::size_t LoggedLines()
{
    std::ifstream in("data.out");
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

void Latency(bool noDelay, std::size_t samples)
{
    ConnectNoDelay = noDelay;
    TimingServer server(samples);
    PtyTracker tracker;
    TTestForm* form = StartViewer(tracker, server.Port());
    LineWriter writer(tracker.MasterFd(), samples);
    writer.Start();
    const auto deadline = Clock::now() + std::chrono::seconds(static_cast<long>(samples / 1000 + 30));
    RunUntil([&] { return (writer.Done() && server.Count() >= samples) || Clock::now() > deadline; });
    writer.Join();
    StopViewer(form);
    server.WaitForEnd();
    const std::size_t logged = LoggedLines();

    std::vector<double> fromLast, fromEnding;
    std::size_t sample = 0, lost = 0;
    for (std::size_t i = 0; i < server.Count() && sample < samples; ++i, ++sample) {
        const std::string record = server.Record(i);
        const std::size_t from = sample;
        while (sample < samples && RecordOf(Sample(sample)) != record) ++sample;
        if (sample == samples) break;
        lost += sample - from;
        fromLast.push_back(Micros(server.Time(i) - writer.Last(sample)));
        if (sample + 1 < samples) fromEnding.push_back(Micros(server.Time(i) - writer.First(sample + 1)));
    }
    lost += samples - std::min(samples, sample);
    std::printf("TCP_NODELAY %-3s  records %zu of %zu (lost %zu), data.out lines %zu\n", noDelay ? "on" : "off",
                fromLast.size(), samples, lost, logged);
    PrintTimes("last byte of the packet -> record read:", fromLast);
    PrintTimes("start byte that ends it -> record read:", fromEnding);
}

// The viewer's share split up: one gaze sample's display on the window's
// thread with transfer on (hand-off and wake-ups aside), and one record from
// SendRecord to the server's read on their own, at the same pace.
void Breakdown(std::size_t samples)
{
    ConnectNoDelay = true;
    TimingServer server(samples);
    PtyTracker tracker;
    TTestForm* form = StartViewer(tracker, server.Port());
    std::vector<double> display;
    for (std::size_t n = 0; n < samples / 2; ++n) {
        const std::vector<std::uint8_t> record = testsupport::GazeRecord(Sample(n));
        std::copy(record.begin(), record.end(), form->FPacket);
        form->FPacketLength = static_cast<int>(record.size());
        const auto start = Clock::now();
        form->ShowPacket();
        display.push_back(Micros(Clock::now() - start));
    }
    // Paced as at line rate: the server's reader waits for each record.
    std::vector<Clock::time_point> sent;
    char record[NET_RECORD_SIZE];
    auto due = Clock::now();
    for (std::size_t n = 0; n < samples / 2; ++n) {
        AwaitTime(due);
        WriteNetRecord(record, static_cast<int>(n % 101), 0);
        sent.push_back(Clock::now());
        SendRecord(ServerSocket, record);
        due += BYTE_TIME * 10;
    }
    StopViewer(form);
    server.WaitForEnd();
    std::vector<double> wire;
    for (std::size_t n = 0; n < sent.size(); ++n) wire.push_back(Micros(server.Time(samples / 2 + n) - sent[n]));
    std::printf("breakdown (TCP_NODELAY on):\n");
    PrintTimes("one gaze sample's display, record sent:", display);
    PrintTimes("SendRecord -> record read by the server:", wire);
}

void Stalled(std::size_t samples)
{
    ConnectNoDelay = true;
    TcpSink sink;
    PtyTracker tracker;
    TTestForm* form = StartViewer(tracker, sink.Port());
    while (sink.Connections() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The server stopped reading a while ago: fill its buffers and ours.
    sink.Stall();
    char filler[NET_RECORD_SIZE];
    WriteNetRecord(filler, 100, 100);
    std::size_t filled = 0;
    while (SendRecord(ServerSocket, filler) == static_cast<int>(NET_RECORD_SIZE)) ++filled;

    // The window's thread, when idle, runs this timer: the longest gap
    // between two runs is the longest time it spent on anything else.
    // Measured once the stream runs (the window's first painting aside).
    LineWriter writer(tracker.MasterFd(), samples);
    Clock::duration longestBusy{};
    std::optional<Clock::time_point> previous;
    QTimer idle;
    idle.setInterval(0);
    QObject::connect(&idle, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (previous) longestBusy = std::max(longestBusy, now - *previous);
        if (previous || writer.PacketsWritten() >= 200) previous = now;
    });
    idle.start();

    writer.Start();
    RunUntil([&] { return writer.Done(); });
    writer.Join();
    idle.stop();
    // The last sample is taken at the next turn of the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Application->ProcessMessages();
    const std::size_t lastLines = form->ListView4->Items()->Count();
    const AnsiString lastStatus = lastLines ? form->ListView4->Items()->Item(lastLines - 1)->Caption() : "";
    StopViewer(form);
    const std::size_t logged = LoggedLines();
    std::printf("stalled server (%zu records filled its buffers first), %zu samples at line rate:\n", filled, samples);
    std::printf("  last status line \"%s\"; samples lost from data.out: %zu\n", lastStatus.c_str(),
                samples - std::min(samples, logged));
    std::printf("  longest time the window's thread was busy in one go: %.1f us\n", Micros(longestBusy));

    // One record's send on its own, against the full, stalled connection.
    TcpSink direct;
    direct.Stall();
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(direct.Port());
    ConnectServer(s, addr);
    std::vector<double> sends;
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < 40000 || dropped < 10000; ++i) {
        const auto start = Clock::now();
        if (SendRecord(s, filler) < 0) ++dropped;
        sends.push_back(Micros(Clock::now() - start));
    }
    CloseServer(s);
    std::printf("  %zu sends on their own, %zu dropped:\n", sends.size(), dropped);
    PrintTimes("one record's send, server stalled:", sends);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t samples = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    TempDir dir("forwarding-bench");
    WorkingDirectory cwd(dir.Path());
    std::printf("%zu gaze samples at %.0f packets/s (115200 baud)\n", samples, BAUD / 100);
    Latency(true, samples);
    Latency(false, samples);
    Breakdown(samples);
    Stalled(samples / 4);
    return 0;
}
