// The stream receive thread against a pseudo-terminal tracker and a window
// that records every packet posted to it.
#include "tracker/ReceiveThr.h"

#include "platform/Comm.h"
#include "platform/NamedMutex.h"
#include "serial/COM.h"
#include "tests/serial/MockCommLayer.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::PackStreamPacket;
using Bytes = std::vector<std::uint8_t>;
using Buffer = std::array<std::uint8_t, PACKET_BUFFER_SIZE>;

// One message as the window handled it.
struct Post {
    UINT msg;
    WPARAM count;
    LPARAM buffer;
    Buffer bytes{};  // a copy of the buffer, taken under the mutex (WM_PACKET_READY only)
    bool copied = false;

    Bytes Stored() const { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count)); }
};

// The window's side of the exchange: take the mutex, copy the buffer, keep
// the mutex while "displaying", let it go, hand the buffer back. The buffer
// of WM_PACKET_OVERFLOW is still being filled, so it is not read.
class RecordingWindow : public TForm {
public:
    explicit RecordingWindow(HANDLE mutex) : TForm(nullptr), FMutex(mutex) {}

    TReceiveThr* receiver = nullptr;
    std::vector<Post> posts;
    // Time spent "displaying" each packet with the mutex held.
    std::chrono::milliseconds displayTime{0};

    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_PACKET_OVERFLOW) {
            posts.push_back(Post{Message.Msg, Message.WParam, Message.LParam});
            return;
        }
        if (Message.Msg != WM_PACKET_READY) return TForm::WndProc(Message);
        Post post{Message.Msg, Message.WParam, Message.LParam};
        if (WaitForSingleObject(FMutex, 200) == WAIT_OBJECT_0) {
            std::memcpy(post.bytes.data(), reinterpret_cast<const void*>(Message.LParam), PACKET_BUFFER_SIZE);
            post.copied = true;
            if (displayTime.count() > 0) std::this_thread::sleep_for(displayTime);
            ReleaseMutex(FMutex);
        }
        receiver->ReleaseBuffer(Message.LParam);
        posts.push_back(post);
    }

private:
    HANDLE FMutex;
};

// The receive thread with the end of its run visible to the test.
class WatchedReceiver : public TReceiveThr {
public:
    using TReceiveThr::TReceiveThr;
    ~WatchedReceiver() override { Shutdown(); }

    std::atomic<bool> ended{false};

protected:
    void Execute() override
    {
        TReceiveThr::Execute();
        ended = true;
    }
};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Wire bytes of the three kinds of record, with bytes that need their high
// bits packed.
const Bytes kGaze = PackStreamPacket({ptNormal, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xAB, 0xBC});
const Bytes kTarget = PackStreamPacket({ptTargetPoint, 0x81, 0x02, 0x83, 0x04, 0x85, 0x06});
const Bytes kUncalibrated =
    PackStreamPacket({ptUncalibrated, 1, 2, 3, 4, 5, 6, 0xF7, 0xF8, 9, 10, 11, 12, 13, 14, 0xEF, 16, 17});

class ReceiveThrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("receive-test-") + info->test_suite_name() + "." + info->name();
        mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_NE(mutex, nullptr);
        window = std::make_unique<RecordingWindow>(mutex);
        ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
        receiver = new WatchedReceiver(window.get(), &com, mutex);
        window->receiver = receiver;
    }

    void TearDown() override
    {
        TThread::ShutdownAll();
        delete receiver;
        if (mutex) CloseHandle(mutex);
    }

    std::vector<Post>& Posts() { return window->posts; }

    // Sends the bytes and returns once the thread has read them (and any
    // still waiting before them) and finished the pass of the last one. The
    // bytes reach the port while the thread is parked: one burst.
    void Feed(const Bytes& bytes)
    {
        receiver->Suspend();
        const int waiting = com.BytesAvailable() + static_cast<int>(bytes.size());
        ASSERT_TRUE(tracker.Send(bytes));
        ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == waiting; }, 10s))
            << "the bytes never reached the port";
        receiver->Resume();
        ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == 0; }, 10s)) << "the thread does not read";
        receiver->Suspend();  // back once the pass under way is over
        receiver->Resume();
    }

    // Lets the window handle what was posted until it has `count` messages.
    void Take(std::size_t count)
    {
        ASSERT_TRUE(ProcessMessagesUntil([&] { return Posts().size() >= count; }, 10s))
            << "posts: " << Posts().size() << " of " << count;
    }

    // Feeds the bytes and lets the window take the post they cause.
    void FeedAndTake(const Bytes& bytes)
    {
        const std::size_t before = Posts().size();
        ASSERT_NO_FATAL_FAILURE(Feed(bytes));
        Take(before + 1);
    }

    PtyTracker tracker;
    TCOM com{nullptr};
    HANDLE mutex = nullptr;
    std::unique_ptr<RecordingWindow> window;
    WatchedReceiver* receiver = nullptr;
};

// Packets of each type, each posted when the next start byte arrives: the
// first start byte posts the untouched first buffer (nothing came before
// it), two start bytes in a row give a packet of one byte, and the two
// buffers take turns.
TEST_F(ReceiveThrTest, EveryStartBytePostsThePacketBeforeIt)
{
    // Created suspended: nothing is read before the first resumption.
    ASSERT_TRUE(tracker.Send(kGaze));
    ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == static_cast<int>(kGaze.size()); }, 10s));
    receiver->Resume();
    Take(1);

    for (const Bytes& next : {kTarget, kUncalibrated, Bytes{0x80}, Bytes{0x81}}) {
        ASSERT_NO_FATAL_FAILURE(FeedAndTake(next));
    }

    const std::vector<Bytes> expected{{}, kGaze, kTarget, kUncalibrated, {0x80}};
    ASSERT_EQ(Posts().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Post& post = Posts()[i];
        SCOPED_TRACE("post " + std::to_string(i));
        EXPECT_EQ(post.msg, WM_PACKET_READY);
        ASSERT_TRUE(post.copied);
        EXPECT_EQ(post.count, expected[i].size());
        EXPECT_EQ(post.Stored(), expected[i]);
        EXPECT_EQ(post.buffer, Posts()[i % 2].buffer) << "the buffers take turns";
    }
    EXPECT_NE(Posts()[0].buffer, Posts()[1].buffer);
    EXPECT_EQ(Posts()[0].bytes, Buffer{}) << "the first buffer starts all zeros";
}

// Exactly 30 bytes fit; a 31st without start mark reports the overflow and
// is dropped, and the bytes that follow fill the same buffer from its start,
// over the start byte. What they did not overwrite is left as it was.
TEST_F(ReceiveThrTest, ThirtyBytesFitAndTheThirtyFirstOverflows)
{
    Bytes full{0x80};
    for (std::uint8_t i = 1; i < PACKET_BUFFER_SIZE; ++i) full.push_back(i);
    Bytes fullAgain{0x81};
    for (std::uint8_t i = 1; i < PACKET_BUFFER_SIZE; ++i) fullAgain.push_back(0x40 | i);

    receiver->Resume();
    FeedAndTake(full);
    FeedAndTake({fullAgain[0]});  // posts `full`, 30 bytes
    Feed(Bytes(fullAgain.begin() + 1, fullAgain.end()));
    EXPECT_EQ(Posts().size(), 2u);
    Feed({0x55});  // the 31st byte
    Feed({0x61, 0x62, 0x63});
    Feed({0x82});
    Take(4);

    ASSERT_EQ(Posts().size(), 4u);
    const Post& thirty = Posts()[1];
    EXPECT_EQ(thirty.msg, WM_PACKET_READY);
    EXPECT_EQ(thirty.count, 30u);
    EXPECT_EQ(thirty.Stored(), full);

    const Post& overflow = Posts()[2];
    EXPECT_EQ(overflow.msg, WM_PACKET_OVERFLOW);
    EXPECT_EQ(overflow.count, 0u);
    EXPECT_EQ(overflow.buffer, Posts()[0].buffer) << "the buffer being filled";

    const Post& refilled = Posts()[3];
    EXPECT_EQ(refilled.msg, WM_PACKET_READY);
    EXPECT_EQ(refilled.buffer, overflow.buffer);
    ASSERT_EQ(refilled.count, 3u);
    Bytes expected = fullAgain;
    expected[0] = 0x61;
    expected[1] = 0x62;
    expected[2] = 0x63;
    EXPECT_EQ(Bytes(refilled.bytes.begin(), refilled.bytes.end()), expected);
}

// What keeps a finished packet from being posted: the window holds the
// mutex, or has not yet taken the buffer the thread would switch to; and
// whether the window lets go while the thread waits, or stays stuck.
struct BlockCase {
    const char* name;
    bool mutexHeld;  // else: the previous post not taken
    bool stuck;
};

class ReceiveThrBlocked : public ReceiveThrTest, public ::testing::WithParamInterface<BlockCase> {};

// A packet that finishes while the window blocks the exchange waits for it:
// once the window lets go it is posted. Only a window stuck beyond the wait
// loses it, and the next packet is then collected over it in the same buffer.
TEST_P(ReceiveThrBlocked, APacketWaitsForTheWindowAndOnlyAStuckWindowLosesIt)
{
    const BlockCase& c = GetParam();
    receiver->Resume();
    // Posts the empty first buffer and collects kUncalibrated in the second.
    ASSERT_TRUE(tracker.Send(kUncalibrated));
    if (c.mutexHeld) {
        Take(1);
        ASSERT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    }
    // The start of kTarget finishes kUncalibrated: the thread waits.
    ASSERT_TRUE(tracker.Send(Bytes{kTarget[0]}));
    ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == 0; }, 10s));
    if (c.stuck) std::this_thread::sleep_for(3 * PACKET_HANDOFF_WAIT);

    if (c.mutexHeld) {
        ASSERT_TRUE(ReleaseMutex(mutex));
    }
    Take(1);
    ASSERT_TRUE(tracker.Send(Concat({Bytes(kTarget.begin() + 1, kTarget.end()), {0x80}})));
    Take(c.stuck ? 2 : 3);
    ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == 0; }, 10s));
    receiver->Suspend();
    Application->ProcessMessages();

    std::vector<Bytes> expected{{}, kUncalibrated, kTarget};
    if (c.stuck) expected.erase(expected.begin() + 1);
    ASSERT_EQ(Posts().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("post " + std::to_string(i));
        EXPECT_EQ(Posts()[i].msg, WM_PACKET_READY);
        EXPECT_EQ(Posts()[i].Stored(), expected[i]);
    }
    if (c.stuck) {
        // kTarget was written over kUncalibrated, in the same buffer.
        const Post& post = Posts()[1];
        EXPECT_EQ(Bytes(post.bytes.begin() + kTarget.size(), post.bytes.begin() + kUncalibrated.size()),
                  Bytes(kUncalibrated.begin() + kTarget.size(), kUncalibrated.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReceiveThrBlocked,
                         ::testing::Values(BlockCase{"MutexHeldThenFreed", true, false},
                                           BlockCase{"MutexHeldTooLong", true, true},
                                           BlockCase{"PreviousPostTakenLate", false, false},
                                           BlockCase{"PreviousPostNeverTakenInTime", false, true}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// An idle pass does not ask again at once: every query that finds nothing
// waiting is followed by a wait for input, which a byte ends.
TEST_F(ReceiveThrTest, AnIdlePassWaitsForInputInsteadOfAskingAgain)
{
    std::atomic<int> queries{0};
    std::atomic<int> waits{0};
    ::testing::NiceMock<MockCommLayer> layer;
    layer.ForwardToReal();
    CommLayer& real = DefaultCommLayer();
    ON_CALL(layer, ClearCommError).WillByDefault([&](HANDLE h, DWORD* errors, COMSTAT* stat) {
        ++queries;
        return real.ClearCommError(h, errors, stat);
    });
    ON_CALL(layer, WaitCommInput).WillByDefault([&](HANDLE h, DWORD milliseconds) {
        EXPECT_EQ(milliseconds, static_cast<DWORD>(IDLE_WAIT_MS));
        ++waits;
        return real.WaitCommInput(h, milliseconds);
    });
    {
        const CommLayerInUse inUse(layer);
        receiver->Resume();
        ASSERT_TRUE(WaitUntil([&] { return queries >= 20; }, 10s));
        receiver->Suspend();  // parked between two passes
        EXPECT_EQ(waits, queries) << "each idle pass waits";
        receiver->Resume();
        FeedAndTake({0x80});
        receiver->Suspend();  // no port call under way when the layer goes
    }
    EXPECT_EQ(Posts().size(), 1u);
}

// A record that says which packet it is, in every byte: a mix of two
// packets can't pass for either.
Bytes NumberedRecord(unsigned number)
{
    Bytes record{ptUncalibrated, static_cast<std::uint8_t>(number >> 14 & 0x7F),
                 static_cast<std::uint8_t>(number >> 7 & 0x7F), static_cast<std::uint8_t>(number & 0x7F)};
    while (record.size() < UNCALIBRATED_LENGTH) {
        record.push_back(static_cast<std::uint8_t>(number * 37 + record.size() * 101));
    }
    return record;
}

unsigned RecordNumber(const Buffer& wire)
{
    return static_cast<unsigned>(wire[1]) << 14 | static_cast<unsigned>(wire[2]) << 7 | wire[3];
}

// A slow window against a fast tracker: the thread waits for it (and drops
// what a stuck window would hold up), and every buffer the window copies
// holds one whole packet as it was sent, never parts of two: a posted buffer
// is not written again before it was taken.
TEST_F(ReceiveThrTest, ASlowWindowCopiesWholePacketsOnly)
{
    // The tracker streams at least this many packets, and goes on until the
    // window has copied enough of them.
    constexpr unsigned atLeast = 500;
    constexpr std::size_t copiesWanted = 30;
    constexpr unsigned atMost = 1u << 21;
    window->displayTime = 2ms;
    receiver->Resume();

    std::atomic<std::size_t> posts{0};
    std::atomic<unsigned> sentCount{0};
    std::atomic<bool> sent{false};
    std::atomic<bool> sendFailed{false};
    std::thread sender([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (unsigned n = 0; n < atMost && (n < atLeast || posts < copiesWanted + 1); ++n) {
            if (!tracker.Send(PackStreamPacket(NumberedRecord(n))) || std::chrono::steady_clock::now() > deadline) {
                sendFailed = true;
                break;
            }
            sentCount = n + 1;
        }
        if (!tracker.Send(Bytes{0x80})) sendFailed = true;
        sent = true;
    });
    const bool drained = ProcessMessagesUntil(
        [&] {
            posts = Posts().size();
            return sent && com.BytesAvailable() == 0;
        },
        60s);
    sender.join();
    ASSERT_FALSE(sendFailed);
    ASSERT_TRUE(drained);
    receiver->Suspend();
    Application->ProcessMessages();

    const std::size_t wireLength = PackStreamPacket(NumberedRecord(0)).size();
    std::size_t whole = 0;
    long last = -1;
    for (const Post& post : Posts()) {
        ASSERT_EQ(post.msg, WM_PACKET_READY);
        ASSERT_TRUE(post.copied);
        if (post.count == 0) continue;  // the first start byte's empty packet
        ASSERT_EQ(post.count, wireLength);
        const unsigned number = RecordNumber(post.bytes);
        ASSERT_LT(number, sentCount.load());
        ASSERT_EQ(post.Stored(), PackStreamPacket(NumberedRecord(number))) << "packet " << number;
        EXPECT_GT(static_cast<long>(number), last) << "in the order sent";
        last = number;
        ++whole;
    }
    EXPECT_GE(whole, copiesWanted);
    RecordProperty("sent", static_cast<int>(sentCount.load()));
    RecordProperty("copied", static_cast<int>(whole));
}

// Suspended in the middle of a packet, the thread leaves the bytes that
// come meanwhile in the port and goes on with the packet after resuming.
TEST_F(ReceiveThrTest, APacketSuspendedHalfwayContinuesAfterResumption)
{
    const std::size_t half = kUncalibrated.size() / 2;
    const Bytes firstHalf(kUncalibrated.begin(), kUncalibrated.begin() + static_cast<long>(half));
    const Bytes secondHalf(kUncalibrated.begin() + static_cast<long>(half), kUncalibrated.end());

    receiver->Resume();
    FeedAndTake(firstHalf);  // posts the empty first buffer
    receiver->Suspend();
    ASSERT_TRUE(tracker.Send(Concat({secondHalf, {0x80}})));
    ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == static_cast<int>(secondHalf.size() + 1); }, 10s));
    Application->ProcessMessages();
    EXPECT_EQ(Posts().size(), 1u);
    EXPECT_EQ(com.BytesAvailable(), static_cast<int>(secondHalf.size() + 1)) << "bytes read while suspended";

    receiver->Resume();
    Take(2);
    ASSERT_EQ(Posts().size(), 2u);
    EXPECT_EQ(Posts()[1].Stored(), kUncalibrated);
}

// With the port closed the thread goes on polling, posts nothing and still
// parks when suspended; it reads again once the port is open.
TEST_F(ReceiveThrTest, WithThePortClosedTheThreadPollsOnAndPostsNothing)
{
    com.Close();
    receiver->Resume();
    for (int round = 0; round < 3; ++round) {
        receiver->Suspend();
        receiver->Resume();
    }
    Application->ProcessMessages();
    EXPECT_TRUE(Posts().empty());
    EXPECT_FALSE(receiver->ended);

    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    FeedAndTake({0x80, 0x42});
    FeedAndTake({0x81});
    ASSERT_EQ(Posts().size(), 2u);
    EXPECT_EQ(Posts()[1].Stored(), (Bytes{0x80, 0x42}));
}

// The exit path: the window closes the port, then asks the thread to end
// without waiting; the loop ends on its own, also when the tracker's end of
// the line went away first.
class ReceiveThrExit : public ReceiveThrTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReceiveThrExit, TerminateEndsTheLoopWithThePortClosed)
{
    receiver->Resume();
    FeedAndTake({0x80, 0x01});
    if (GetParam()) tracker.CloseMaster();
    com.Close();
    receiver->Terminate();
    EXPECT_TRUE(WaitUntil([&] { return receiver->ended.load(); }, 10s));
    Application->ProcessMessages();
    EXPECT_EQ(Posts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tracker, ReceiveThrExit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HungUp" : "Present"; });

// A terminate request is tested after each pass: a thread resumed with it
// set makes exactly one more pass, reading one byte, and ends.
TEST_F(ReceiveThrTest, TerminateEndsTheLoopAfterThePassUnderWay)
{
    receiver->Resume();
    receiver->Suspend();
    ASSERT_TRUE(tracker.Send(Bytes{0x01, 0x02}));
    ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == 2; }, 10s));
    receiver->Terminate();
    EXPECT_FALSE(receiver->ended) << "a suspended thread stays suspended";
    receiver->Resume();
    ASSERT_TRUE(WaitUntil([&] { return receiver->ended.load(); }, 10s));
    EXPECT_EQ(com.BytesAvailable(), 1);
}

}  // namespace
