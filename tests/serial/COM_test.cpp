// The serial port object on a real pseudo-terminal, the tracker at the
// other end.
#include "serial/COM.h"

#include "tests/support/Descriptors.h"
#include "tests/support/PortFeed.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Bytes 0, 1, 2 and so on, counted in std::uint8_t so the value wraps after 255. Sequence(256)
// holds each byte value once, and Sequence(300) starts over at 0 after 255.
Bytes Sequence(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Whether `com` has a port open: only an open port takes a byte.
bool Writes(TCOM& com)
{
    // A successful probe really goes out, so it reaches the tracker's end like any other written
    // byte.
    const BYTE probe = 0x55;
    return com.WriteByte(&probe);
}

// Reads from `com` with ReadByte, as the receive thread does, until `count`
// bytes came or the time is up.
Bytes ReceiveBytes(TCOM& com, std::size_t count)
{
    Bytes received;
    // Only bytes the port counts as waiting are read, so ReadByte never runs on an empty queue. On
    // a timeout the partial result is returned, and the comparison then shows what was missing.
    WaitUntil(
        [&] {
            while (received.size() < count && com.BytesAvailable() > 0) received.push_back(com.ReadByte());
            return received.size() >= count;
        },
        5s);
    return received;
}

class TCOMOnPty : public ::testing::Test {
protected:
    const AnsiString& Port() const { return tracker.SlavePath(); }

    ::testing::AssertionResult Deliver(const Bytes& bytes)
    {
        // The port's own count is the queue measure, so a test's reads start only after TCOM
        // itself has counted every byte sent.
        return ::Deliver(tracker, bytes, [this] { return static_cast<std::size_t>(com.BytesAvailable()); });
    }

    // Declared before com, the tracker is built first and destroyed last, so the port object is
    // gone before the master end closes.
    PtyTracker tracker;
    TCOM com{nullptr};
};

struct RateCase {
    int rate;
    bool opens;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << "rate " << c.rate;
}

class TCOMRate : public TCOMOnPty, public ::testing::WithParamInterface<RateCase> {};

TEST_P(TCOMRate, OpensAtEveryPositiveRateAndRefusesTheOthers)
{
    const RateCase c = GetParam();
    // Counted before the open, so a refused rate can be shown to leave no descriptor behind.
    const std::size_t descriptors = OpenDescriptorCount();

    EXPECT_EQ(com.Open(Port(), c.rate), c.opens);
    EXPECT_EQ(Writes(com), c.opens);
    if (c.opens) {
        // The tracker reads the slave's speed through the master, so this is the rate TCOM
        // actually set on the line.
        EXPECT_EQ(tracker.LineSpeed(), static_cast<unsigned>(c.rate));
    } else {
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        // A second object opening the same port shows the refused open kept no hold on it.
        TCOM other(nullptr);
        EXPECT_TRUE(other.Open(Port(), 9600)) << "a refused open left the port claimed";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TCOMRate,
                         ::testing::Values(RateCase{115200, true}, RateCase{56000, true}, RateCase{300, true},
                                           RateCase{0, false}, RateCase{-1, false}),
                         [](const auto& info) {
                             // Test names allow only letters, digits and underscores, so rate -1
                             // is named minus1, while 115200 stays 115200.
                             const int rate = info.param.rate;
                             return rate < 0 ? "minus" + std::to_string(-rate) : std::to_string(rate);
                         });

TEST_F(TCOMOnPty, APortHeldByOneObjectCannotBeOpenedByAnother)
{
    TCOM second(nullptr);
    ASSERT_TRUE(com.Open(Port(), 115200));
    // While com holds the port, a second object is refused and cannot write; once com closes, the
    // same object opens it.
    EXPECT_FALSE(second.Open(Port(), 115200));
    EXPECT_FALSE(Writes(second));

    com.Close();
    EXPECT_TRUE(second.Open(Port(), 115200));
}

TEST_F(TCOMOnPty, OpenOnAnOpenPortReopensIt)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    EXPECT_TRUE(com.Open(Port(), 57600));
    EXPECT_EQ(tracker.LineSpeed(), 57600u);
}

TEST_F(TCOMOnPty, AFailedOpenLeavesThePreviousPortClosed)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    // An empty name fails, and the port opened before is released rather than kept: Writes fails
    // and another object can open it.
    EXPECT_FALSE(com.Open("", 115200));
    EXPECT_FALSE(Writes(com));
    TCOM other(nullptr);
    EXPECT_TRUE(other.Open(Port(), 115200));
}

TEST_F(TCOMOnPty, NamesOfNoSerialPortFailAndLeaveNoDescriptorOpen)
{
    const TempDir dir("tcom-test");
    const AnsiString file = dir.File("data.bin");
    std::ofstream(file) << "not a port";

    // The four names are a regular file, a directory, an empty name and a path that does not
    // exist. Each must fail without leaving a descriptor, and Read must fail with the count left
    // at its sentinel 7.
    for (const AnsiString& name : {file, dir.Path().string(), AnsiString(), dir.File("missing")}) {
        SCOPED_TRACE("name '" + name + "'");
        const std::size_t descriptors = OpenDescriptorCount();
        EXPECT_FALSE(com.Open(name, 115200));
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_FALSE(Writes(com));
        DWORD count = 7;
        BYTE buffer[4] = {};
        EXPECT_FALSE(com.Read(buffer, sizeof buffer, &count));
        EXPECT_EQ(count, 7u);
    }
    // "not a port" is 10 bytes, so a size still of 10 shows nothing was written into the file.
    EXPECT_EQ(std::filesystem::file_size(file), 10u) << "the file was written to";
}

TEST_F(TCOMOnPty, SetPortBeforeAnyRateOpensAtRateZeroAndFails)
{
    const std::size_t descriptors = OpenDescriptorCount();
    // With no rate set yet, SetPort opens at rate 0, which Open refuses, so no port opens and no
    // descriptor remains.
    com.SetPort(Port());
    EXPECT_FALSE(Writes(com));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(TCOMOnPty, ARateSetWhileClosedIsUsedByTheNextSetPort)
{
    // Setting a rate while closed opens nothing; the stored 38400 is what the next SetPort uses.
    com.SetBaudRate(38400);
    EXPECT_FALSE(Writes(com));
    com.SetPort(Port());
    EXPECT_TRUE(Writes(com));
    EXPECT_EQ(tracker.LineSpeed(), 38400u);
}

TEST_F(TCOMOnPty, SetBaudRateChangesAnOpenPortInPlaceAndARefusedRateLeavesTheLine)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    com.SetBaudRate(56000);
    EXPECT_EQ(tracker.LineSpeed(), 56000u);

    com.SetBaudRate(-1);
    EXPECT_EQ(tracker.LineSpeed(), 56000u);
    EXPECT_TRUE(Writes(com));

    // The refused rate is stored all the same.
    com.SetPort(Port());
    // SetPort reopens at the stored -1, which Open refuses, so the port ends closed.
    EXPECT_FALSE(Writes(com));
}

TEST_F(TCOMOnPty, BytesFromTheTrackerAreCountedAndReadInOrder)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    const Bytes sent = Sequence(100);
    ASSERT_TRUE(Deliver(sent));
    // All 100 bytes are counted before any is read, then read back in order, leaving the count at
    // 0.
    EXPECT_EQ(com.BytesAvailable(), 100);
    EXPECT_EQ(ReceiveBytes(com, sent.size()), sent);
    EXPECT_EQ(com.BytesAvailable(), 0);
}

// Each read below ends within milliseconds by its time-outs; the bound only
// guards against a read that waits for bytes that never come.
TEST_F(TCOMOnPty, ReadByteWithNothingWaitingReturnsZeroPromptly)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    const auto start = Clock::now();
    EXPECT_EQ(com.ReadByte(), 0);
    EXPECT_LT(Clock::now() - start, 2s);
}

struct BlockReadCase {
    const char* name;
    Bytes sent;  // all the tracker sends before it pauses
};

void PrintTo(const BlockReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TCOMBlockRead : public TCOMOnPty, public ::testing::WithParamInterface<BlockReadCase> {};

TEST_P(TCOMBlockRead, SucceedsWithWhatCameAndLeavesTheRestOfTheBuffer)
{
    const BlockReadCase& c = GetParam();
    ASSERT_TRUE(com.Open(Port(), 115200));
    ASSERT_TRUE(Deliver(c.sent));

    BYTE buffer[30];
    // 0xAA marks untouched bytes and 99 an untouched count, so a write past the bytes that came,
    // or a count left unset, shows.
    std::fill(std::begin(buffer), std::end(buffer), 0xAA);
    DWORD count = 99;
    const auto start = Clock::now();
    // Read succeeds with fewer bytes than asked for, zero included, once the sender pauses.
    EXPECT_TRUE(com.Read(buffer, 30, &count));
    EXPECT_LT(Clock::now() - start, 2s);
    ASSERT_EQ(count, c.sent.size());
    EXPECT_EQ(Bytes(buffer, buffer + count), c.sent);
    EXPECT_TRUE(std::all_of(buffer + count, std::end(buffer), [](BYTE b) { return b == 0xAA; }));
}

// The first case sends five bytes, part of a packet, then pauses. The second pauses with nothing
// sent, which must give a count of 0.
INSTANTIATE_TEST_SUITE_P(SenderPauses, TCOMBlockRead,
                         ::testing::Values(BlockReadCase{"AfterPartOfAPacket", {0x81, 0x00, 0x7F, 0xFF, 0x0A}},
                                           BlockReadCase{"BeforeSendingAnything", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TCOMOnPty, ClosedPortReadsAndWritesNothing)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    com.Close();
    BYTE buffer[4] = {1, 2, 3, 4};
    DWORD count = 77;
    // On a closed port, Read fails and touches neither buffer nor count, nothing is counted, and
    // no byte reaches the tracker within 50 ms.
    EXPECT_FALSE(com.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(Writes(com));
    EXPECT_EQ(com.BytesAvailable(), 0);
    EXPECT_TRUE(tracker.ReadWithin(1, 50ms).empty());
}

TEST_F(TCOMOnPty, PurgeKeepsQueuedInput)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    const Bytes sent = {0x80, 0x01, 0x02};
    ASSERT_TRUE(Deliver(sent));
    // Purge must not drop bytes already received: all 3 stay counted and read back unchanged.
    com.Purge();
    EXPECT_EQ(com.BytesAvailable(), 3);
    EXPECT_EQ(ReceiveBytes(com, sent.size()), sent);
}

TEST_F(TCOMOnPty, WriteByteReachesTheTracker)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    const Bytes sent = {0x00, 0x0A, 0xFF};
    for (BYTE b : sent) EXPECT_TRUE(com.WriteByte(&b));
    EXPECT_EQ(tracker.ReadWithin(sent.size(), 5s), sent);
}

TEST_F(TCOMOnPty, EveryByteValuePassesUnchangedBothWaysOnACookedLine)
{
    // CookLine sets canonical mode, echo, line-end translation and more on the slave before TCOM
    // opens it. The test therefore checks that Open replaces every one of those settings.
    tracker.CookLine();
    ASSERT_TRUE(com.Open(Port(), 115200));

    const Bytes all = Sequence(256);
    ASSERT_TRUE(tracker.Send(all));
    Bytes received;
    WaitUntil(
        [&] {
            BYTE buffer[30];
            DWORD count = 0;
            com.Read(buffer, sizeof buffer, &count);
            received.insert(received.end(), buffer, buffer + count);
            return received.size() >= all.size();
        },
        5s);
    EXPECT_EQ(received, all);

    for (BYTE b : all) ASSERT_TRUE(com.WriteByte(&b));
    // An echo of the tracker's bytes would come first; an expanded line end
    // would shift what follows.
    EXPECT_EQ(tracker.ReadWithin(all.size(), 5s), all);
}

TEST_F(TCOMOnPty, WriteByteFailsWhileTheLineTakesNothingAndWorksOnceItDrains)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    // The tracker reads nothing: the pseudo-terminal's buffers fill up.
    std::size_t written = 0;
    const BYTE b = 0x42;
    while (written < (1u << 22) && com.WriteByte(&b)) ++written;
    ASSERT_LT(written, 1u << 22) << "the line never filled";

    // Draining at least half of what was written frees room, after which WriteByte must succeed
    // again within 5 seconds.
    EXPECT_GE(tracker.ReadWithin(written, 10s).size(), written / 2);
    EXPECT_TRUE(WaitUntil([&] { return com.WriteByte(&b); }, 5s));
}

TEST_F(TCOMOnPty, AVanishedDeviceGivesNothingAndDoesNotHang)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    tracker.CloseMaster();

    const auto start = Clock::now();
    EXPECT_EQ(com.BytesAvailable(), 0);
    EXPECT_EQ(com.ReadByte(), 0);
    BYTE buffer[30] = {};
    DWORD count = 99;
    // Read still succeeds, but with a count of 0, and every call up to Close returns, all within 2
    // seconds together.
    EXPECT_TRUE(com.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(Writes(com));
    com.SetBaudRate(9600);
    com.Purge();
    com.Close();
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(TCOMOnPty, DestroyingAnOpenObjectFreesThePort)
{
    {
        TCOM held(nullptr);
        ASSERT_TRUE(held.Open(Port(), 115200));
    }
    EXPECT_TRUE(com.Open(Port(), 115200));
    com.Close();

    {
        TComponent application(nullptr);
        // Not deleted here: the owner's destruction at the block's end destroys the object, which
        // must free the port for com.
        auto* owned = new TCOM(&application);
        ASSERT_TRUE(owned->Open(Port(), 115200));
    }
    EXPECT_TRUE(com.Open(Port(), 115200));
}

// The receive thread polls without pause while the window's thread reopens,
// reconfigures and closes the port: every window operation still gets its
// turn promptly, and the thread keeps reading.
TEST_F(TCOMOnPty, TheWindowThreadGetsThePortWhileTheReceiveThreadPolls)
{
    ASSERT_TRUE(com.Open(Port(), 115200));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> read{0};
    // Polls BytesAvailable without pause, reading one byte each time it is positive; read counts
    // them for the check below.
    std::thread receiver([&] {
        while (!stop) {
            if (com.BytesAvailable() > 0) {
                com.ReadByte();
                ++read;
            }
        }
    });

    const Bytes chunk = Sequence(64);
    const auto start = Clock::now();
    for (int round = 0; round < 50; ++round) {
        tracker.Send(chunk);
        // Even rounds set 115200 and odd ones 9600, so the last SetPort, after round 49, reopens
        // at 9600.
        com.SetBaudRate(round % 2 ? 9600 : 115200);
        com.Close();
        com.SetPort(Port());
        com.Purge();
    }
    // Measured before waiting for the receiver, so took covers only the 50 rounds: under 20 s
    // means under 0.4 s a round on average.
    const auto took = Clock::now() - start;
    EXPECT_TRUE(WaitUntil([&] { return read > 0; }, 5s));
    stop = true;
    receiver.join();
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(Writes(com));
}

}  // namespace
