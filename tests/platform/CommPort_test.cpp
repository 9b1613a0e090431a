// The comm-port calls on a real pseudo-terminal.
#include "platform/Comm.h"

#include "tests/platform/CommPrinters.h"
#include "tests/support/PortFeed.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Every test opens its port with the same flags, so only the name varies between calls.
HANDLE OpenPort(const std::string& name)
{
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Each test gets a fresh pseudo-terminal whose slave end is opened as the port at 115200. TearDown
// closes the port only if SetUp got a valid handle.
class CommOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = OpenPort(tracker.SlavePath());
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        DCB dcb;
        ASSERT_TRUE(GetCommState(port, &dcb));
        // This known speed is what RefusedStatesLeaveTheLineAsItWas expects the line to keep.
        dcb.BaudRate = 115200;
        ASSERT_TRUE(SetCommState(port, &dcb));
    }

    void TearDown() override
    {
        if (port != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(port));
        }
    }

    void UseTimeouts(const COMMTIMEOUTS& timeouts) { ASSERT_TRUE(SetCommTimeouts(port, &timeouts)); }

    // Gives the count of bytes queued for reading, taken from ClearCommError's COMSTAT; a failing
    // call counts as 0.
    DWORD Waiting()
    {
        COMSTAT stat;
        DWORD errors = 99;
        if (!ClearCommError(port, &errors, &stat)) return 0;
        return stat.cbInQue;
    }

    ::testing::AssertionResult Deliver(const Bytes& bytes)
    {
        // Hands the shared Deliver this port's queue count to watch while the tracker end sends.
        return ::Deliver(tracker, bytes, [this] { return Waiting(); });
    }

    PtyTracker tracker;
    HANDLE port = INVALID_HANDLE_VALUE;
};

// One read scenario. timeouts holds the COMMTIMEOUTS fields in order: read interval, read total
// multiplier, read total constant, write multiplier, write constant. expected is the count the
// read must report.
struct ReadCase {
    const char* name;
    COMMTIMEOUTS timeouts;
    DWORD waiting;  // bytes sent before the read
    DWORD later;    // bytes sent 100 ms after the read began
    DWORD wanted;
    DWORD expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommRead : public CommOnPty, public ::testing::WithParamInterface<ReadCase> {};

// Every case ends far below its longest limit (60 s), so the bound below
// shows which limit ended the read.
TEST_P(CommRead, EndsAsTheTimeOutsSay)
{
    const ReadCase c = GetParam();
    UseTimeouts(c.timeouts);
    ASSERT_TRUE(Deliver(Bytes(c.waiting, 0x11)));
    std::thread sender;
    if (c.later) {
        sender = std::thread([&] {
            std::this_thread::sleep_for(100ms);  // the tracker pauses
            tracker.Send(Bytes(c.later, 0x22));
        });
    }

    std::vector<std::uint8_t> buffer(c.wanted, 0xEE);
    // 1234 would stay visible if the read never set the count.
    DWORD count = 1234;
    const auto start = Clock::now();
    const BOOL ok = ReadFile(port, buffer.data(), c.wanted, &count, nullptr);
    const auto took = Clock::now() - start;
    // The thread is joined before the checks run, since destroying a joinable std::thread calls
    // std::terminate.
    if (sender.joinable()) sender.join();

    EXPECT_TRUE(ok);
    EXPECT_EQ(count, c.expected);
    EXPECT_LT(took, 10s);
}

// In IntervalWaitsForTheFirstByte, the 20 ms interval starts only with a first byte: nothing
// waits, 2 bytes come at 100 ms, and the read returns those 2. In MultiplierLimitEndsAnEmptyRead,
// 10 ms times 5 wanted gives 50 ms with no byte, so the read returns 0. MAXDWORD interval and
// multiplier with a constant return as soon as any byte arrives.
INSTANTIATE_TEST_SUITE_P(
    TimeOuts, CommRead,
    ::testing::Values(ReadCase{"ReturnsAtOnceWithWhatWaits", {MAXDWORD, 0, 0, 0, 0}, 3, 0, 10, 3},
                      ReadCase{"EndsWhenAllWantedCame", {0, 0, 60000, 0, 0}, 4, 0, 4, 4},
                      ReadCase{"IntervalEndsTheReadAfterAPause", {20, 0, 60000, 0, 0}, 3, 0, 10, 3},
                      ReadCase{"IntervalWaitsForTheFirstByte", {20, 0, 60000, 0, 0}, 0, 2, 10, 2},
                      ReadCase{"TotalLimitEndsAnEmptyRead", {0, 0, 100, 0, 0}, 0, 0, 10, 0},
                      ReadCase{"MultiplierLimitEndsAnEmptyRead", {0, 10, 0, 0, 0}, 0, 0, 5, 0},
                      ReadCase{"FirstBytesEndAWaitingRead", {MAXDWORD, MAXDWORD, 60000, 0, 0}, 0, 2, 10, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommOnPty, AWriteTheLineCannotTakeEndsWithinItsTimeOutWithThePartWritten)
{
    // Only the write total constant is set: 100 ms for the whole write, whatever its size.
    UseTimeouts({0, 0, 0, 0, 100});
    const Bytes big(1u << 20, 0x42);  // more than the pseudo-terminal buffers
    DWORD written = 1234;
    const auto start = Clock::now();
    EXPECT_TRUE(WriteFile(port, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_GT(written, 0u);
    // The write must report a partial count, at least 1 byte and fewer than all.
    EXPECT_LT(written, big.size());
}

TEST_F(CommOnPty, StateReadsBackAsItWasSet)
{
    DCB base;
    ASSERT_TRUE(GetCommState(port, &base));
    for (bool handshake : {false, true}) {
        DCB wanted = base;
        wanted.BaudRate = 56000;
        // (A pseudo-terminal keeps 8 data bits and no parity whatever it is told.)
        wanted.StopBits = TWOSTOPBITS;
        wanted.fParity = 1;
        wanted.fOutX = 1;
        wanted.fInX = 1;
        wanted.XonChar = 0x01;
        wanted.XoffChar = 0x02;
        wanted.fOutxCtsFlow = handshake;
        wanted.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        wanted.fDtrControl = DTR_CONTROL_ENABLE;
        // Fields a terminal has no use for are kept as given.
        wanted.fTXContinueOnXoff = 1;
        wanted.XonLim = 10;
        wanted.XoffLim = 20;
        wanted.ErrorChar = 0x03;
        wanted.EofChar = 0x04;
        wanted.EvtChar = 0x05;
        ASSERT_TRUE(SetCommState(port, &wanted));
        DCB got;
        ASSERT_TRUE(GetCommState(port, &got));
        // The check runs both with and without hardware handshaking, and the tracker end must see
        // 56000 each time.
        EXPECT_EQ(got, wanted) << "handshake " << handshake;
        EXPECT_EQ(tracker.LineSpeed(), 56000u);
    }
}

TEST_F(CommOnPty, RefusedStatesLeaveTheLineAsItWas)
{
    DCB before;
    ASSERT_TRUE(GetCommState(port, &before));
    const std::pair<const char*, std::function<void(DCB&)>> cases[] = {
        {"rate 0", [](DCB& d) { d.BaudRate = 0; }},
        {"rate -1", [](DCB& d) { d.BaudRate = static_cast<DWORD>(-1); }},
        {"rate above 2^31-1", [](DCB& d) { d.BaudRate = 0x80000000u; }},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"unknown parity", [](DCB& d) { d.Parity = 5; }},
        {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"DSR flow control", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"zero bytes dropped", [](DCB& d) { d.fNull = 1; }},
    };
    for (const auto& [name, change] : cases) {
        DCB dcb = before;
        // Would show in the line if anything were applied.
        dcb.StopBits = TWOSTOPBITS;
        dcb.fOutX = 1;
        change(dcb);
        // A refused state must be rejected whole. The extra stop bits and XON/XOFF must not reach
        // the line, and the speed stays at SetUp's 115200.
        EXPECT_FALSE(SetCommState(port, &dcb)) << name;
        DCB after;
        ASSERT_TRUE(GetCommState(port, &after));
        EXPECT_EQ(after, before) << name;
        EXPECT_EQ(tracker.LineSpeed(), 115200u) << name;
    }
}

TEST_F(CommOnPty, AbortingTransfersKeepsQueuedInputAndClearingDiscardsIt)
{
    const struct {
        DWORD flags;
        DWORD left;
    } cases[] = {
        {PURGE_TXABORT | PURGE_RXABORT, 3},
        {PURGE_TXCLEAR, 3},
        {PURGE_RXCLEAR, 0},
    };
    // The abort flags and PURGE_TXCLEAR leave the 3 queued bytes; only PURGE_RXCLEAR empties the
    // input queue.
    for (const auto& c : cases) {
        ASSERT_TRUE(Deliver({1, 2, 3}));
        EXPECT_TRUE(PurgeComm(port, c.flags));
        EXPECT_EQ(Waiting(), c.left) << "flags " << c.flags;
        // Clearing after each case starts the next one with an empty queue, so counts from one
        // case do not add to the next.
        ASSERT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    }
}

TEST_F(CommOnPty, AVanishedDeviceMakesTheCallsFailPromptly)
{
    // Small limits keep any waiting call short, so the 2 s bound checks that the calls fail at
    // once.
    UseTimeouts({1, 1, 0, 0, 1});
    // Closing the master end leaves the open slave handle on a device that is gone.
    tracker.CloseMaster();
    const auto start = Clock::now();
    COMSTAT stat;
    DWORD errors = 0;
    EXPECT_FALSE(ClearCommError(port, &errors, &stat));
    BYTE byte = 0;
    DWORD count = 9;
    EXPECT_FALSE(ReadFile(port, &byte, 1, &count, nullptr));
    // A failed read or write must also set its count to 0, replacing the 9 put there.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(WriteFile(port, &byte, 1, &count, nullptr));
    EXPECT_EQ(count, 0u);
    DCB dcb;
    EXPECT_FALSE(GetCommState(port, &dcb));
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(CommNotATerminal, OpensButRefusesEveryPortCall)
{
    const TempDir dir("comm-test");
    const std::string file = dir.File("plain.txt");
    std::ofstream(file) << "text";

    // A directory does not open at all. A plain file opens, but every port call on it fails while
    // CloseHandle still succeeds.
    EXPECT_EQ(OpenPort(dir.Path().string()), INVALID_HANDLE_VALUE);

    const HANDLE handle = OpenPort(file);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DCB dcb;
    dcb.BaudRate = 9600;
    COMMTIMEOUTS timeouts{1, 1, 0, 0, 1};
    COMSTAT stat;
    DWORD errors = 0;
    EXPECT_FALSE(SetupComm(handle, 512, 512));
    EXPECT_FALSE(GetCommState(handle, &dcb));
    EXPECT_FALSE(SetCommState(handle, &dcb));
    EXPECT_FALSE(GetCommTimeouts(handle, &timeouts));
    EXPECT_FALSE(SetCommTimeouts(handle, &timeouts));
    EXPECT_FALSE(PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT));
    EXPECT_FALSE(ClearCommError(handle, &errors, &stat));
    EXPECT_TRUE(CloseHandle(handle));
}

TEST(CommLayerSeam, ALayerPutInUseTakesTheCallsUntilTheDefaultIsRestored)
{
    // This layer refuses every call and counts CreateFileA, so the test can tell whether calls
    // reach it.
    struct Refusing : CommLayer {
        int calls = 0;
        HANDLE CreateFileA(const char*, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) override
        {
            ++calls;
            return INVALID_HANDLE_VALUE;
        }
        BOOL SetupComm(HANDLE, DWORD, DWORD) override { return FALSE; }
        BOOL GetCommState(HANDLE, DCB*) override { return FALSE; }
        BOOL SetCommState(HANDLE, const DCB*) override { return FALSE; }
        BOOL GetCommTimeouts(HANDLE, COMMTIMEOUTS*) override { return FALSE; }
        BOOL SetCommTimeouts(HANDLE, const COMMTIMEOUTS*) override { return FALSE; }
        BOOL WaitCommInput(HANDLE, DWORD) override { return FALSE; }
        BOOL PurgeComm(HANDLE, DWORD) override { return FALSE; }
        BOOL ClearCommError(HANDLE, DWORD*, COMSTAT*) override { return FALSE; }
        BOOL ReadFile(HANDLE, void*, DWORD, DWORD*, OVERLAPPED*) override { return FALSE; }
        BOOL WriteFile(HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*) override { return FALSE; }
    } refusing;
    PtyTracker tracker;

    // SetCommLayer returns the layer it replaces, here the default one.
    CommLayer* previous = SetCommLayer(&refusing);
    EXPECT_EQ(previous, &DefaultCommLayer());
    EXPECT_EQ(OpenPort(tracker.SlavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(refusing.calls, 1);

    // Passing nullptr restores the default and returns the layer that was in use. The real open
    // then works, and the refusing layer sees no further call.
    EXPECT_EQ(SetCommLayer(nullptr), &refusing);
    const HANDLE handle = OpenPort(tracker.SlavePath());
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(refusing.calls, 1);
}

}  // namespace
