// The window's side of the stream hand-off as plain data work: which posted
// packets it takes, what it copies and unpacks, and that the mutex and the
// receive buffer are given back on every path.
#include "tracker/Handoff.h"

#include "platform/Comm.h"
#include "platform/NamedMutex.h"
#include "serial/COM.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"
#include "tracker/ReceiveThr.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;
using Buffer = std::array<std::uint8_t, PACKET_BUFFER_SIZE>;

const Bytes kGazeRecord = GazeRecord({0x1234, 3, 130, 0x80F1});
const Bytes kTargetRecord = NumberedTargetRecord(0x8123);
const Bytes kUncalibratedRecord = NumberedUncalibratedRecord(0xABCD);

// Fills from the front of a buffer that held an earlier packet's bytes.
Buffer Posted(const Bytes& bytes, std::uint8_t earlier = 0x5A)
{
    Buffer buffer;
    buffer.fill(earlier);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return buffer;
}

std::string MutexName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("handoff-test-") + info->test_suite_name() + "." + info->name();
}

// Whether another thread could take the mutex now.
bool MutexFree(HANDLE mutex)
{
    return std::async(std::launch::async,
                      [mutex] {
                          if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) return false;
                          ReleaseMutex(mutex);
                          return true;
                      })
        .get();
}

// Holds the mutex on a thread of its own until released.
class MutexHolder {
public:
    explicit MutexHolder(HANDLE mutex)
        : FThread([this, mutex] {
              WaitForSingleObject(mutex, INFINITE);
              std::unique_lock<std::mutex> lock(FLock);
              FHeld = true;
              FChanged.notify_all();
              FChanged.wait(lock, [this] { return FLetGo; });
              ReleaseMutex(mutex);
          })
    {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FHeld; });
    }
    ~MutexHolder()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FLetGo = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FHeld = false;
    bool FLetGo = false;
    std::thread FThread;
};

// The window's fields before the hand-off: an earlier packet's bytes.
struct WindowFields {
    std::uint8_t raw[PACKET_BUFFER_SIZE];
    std::uint8_t packet[PACKET_BUFFER_SIZE];
    int length = 99;

    WindowFields()
    {
        std::memset(raw, 0x11, sizeof raw);
        std::memset(packet, 0x22, sizeof packet);
    }
    Buffer Raw() const { return std::to_array(raw); }
    Buffer Packet() const { return std::to_array(packet); }
};

class HandoffTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(mutex, nullptr); }
    void TearDown() override { CloseHandle(mutex); }

    THandoff Take(Buffer& buffer, WPARAM stored, WindowFields& fields, const std::function<void()>& whileHeld = {})
    {
        return TakePostedPacket(mutex, receiver, stored, reinterpret_cast<LPARAM>(buffer.data()), fields.raw,
                                fields.packet, fields.length, whileHeld);
    }

    HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexName().c_str());
    // Never started: the hand-off only gives buffers back to it.
    TReceiveThr receiver{nullptr, nullptr, mutex};
};

struct PostCase {
    const char* name;
    Bytes posted;   // from the start of the receive buffer
    WPARAM stored;  // the message's first parameter
    THandoff expected;
    int length;     // after a taken packet
    Bytes decoded;  // the front of the window's packet after a taken packet
};

class HandoffPosts : public HandoffTest, public ::testing::WithParamInterface<PostCase> {};

// Whole packets are copied, their start mark cleared in the window's copy,
// and unpacked; anything else leaves every field of the window as it was.
TEST_P(HandoffPosts, TakesWholePacketsOnly)
{
    const PostCase& c = GetParam();
    Buffer buffer = Posted(c.posted);
    const Buffer before = buffer;
    WindowFields fields;
    const WindowFields untouched;
    bool heldDuringDisplay = false;
    int displays = 0;

    const THandoff result = Take(buffer, c.stored, fields, [&] {
        ++displays;
        heldDuringDisplay = !MutexFree(mutex);
    });

    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(MutexFree(mutex)) << "the mutex is given back";
    EXPECT_EQ(buffer, before) << "the receive buffer is only read";
    if (c.expected != THandoff::Taken) {
        EXPECT_EQ(displays, 0);
        EXPECT_EQ(fields.Raw(), untouched.Raw());
        EXPECT_EQ(fields.Packet(), untouched.Packet());
        EXPECT_EQ(fields.length, untouched.length);
        return;
    }
    EXPECT_EQ(displays, 1);
    EXPECT_TRUE(heldDuringDisplay) << "the display runs under the mutex";
    Buffer raw = before;
    raw[0] &= 0x7F;
    EXPECT_EQ(fields.Raw(), raw) << "all 30 bytes copied, start mark cleared";
    EXPECT_EQ(fields.length, c.length);
    Buffer packet = untouched.Packet();
    std::copy(c.decoded.begin(), c.decoded.end(), packet.begin());
    EXPECT_EQ(fields.Packet(), packet) << "only the decoded length is written";
}

const Bytes kGazeWire = PackStreamPacket(kGazeRecord);
const Bytes kTargetWire = PackStreamPacket(kTargetRecord);
const Bytes kUncalibratedWire = PackStreamPacket(kUncalibratedRecord);

// A gaze packet whose first high-bits byte sets bit 7 of the type.
const Bytes kHighTypeWire = PackStreamPacket({0x80, 1, 2, 3, 4, 5, 6, 7});

INSTANTIATE_TEST_SUITE_P(
    Table, HandoffPosts,
    ::testing::Values(
        PostCase{"Gaze", kGazeWire, 10, THandoff::Taken, NORMAL_LENGTH, kGazeRecord},
        PostCase{"TargetPoint", kTargetWire, 8, THandoff::Taken, TARGET_POINT_LENGTH, kTargetRecord},
        PostCase{"Uncalibrated", kUncalibratedWire, 21, THandoff::Taken, UNCALIBRATED_LENGTH, kUncalibratedRecord},
        PostCase{"GazeWithBytesBeyond", kGazeWire, 12, THandoff::Taken, NORMAL_LENGTH, kGazeRecord},
        PostCase{"TypeBitFromHighBits", kHighTypeWire, 10, THandoff::Taken, NORMAL_LENGTH, {0x80, 1, 2, 3, 4, 5, 6, 7}},
        PostCase{"UnknownTypeStartByteOnly", {0x85}, 1, THandoff::Taken, 0, {}},
        PostCase{"UnknownTypeWithBytes", {0xFF, 1, 2}, 3, THandoff::Taken, 0, {}},
        PostCase{"GazeOneShort", kGazeWire, 9, THandoff::Refused, 0, {}},
        PostCase{"TargetPointOneShort", kTargetWire, 7, THandoff::Refused, 0, {}},
        PostCase{"UncalibratedOneShort", kUncalibratedWire, 20, THandoff::Refused, 0, {}},
        PostCase{"StartByteOnly", {0x80}, 1, THandoff::Refused, 0, {}},
        PostCase{"NothingStored", {}, 0, THandoff::Refused, 0, {}},
        PostCase{"NothingStoredOverAStartByte", kGazeWire, 0, THandoff::Refused, 0, {}},
        PostCase{"NoStartMarkAfterOverflow", {0x00, 1, 2, 3, 4, 5, 6, 0, 7, 0}, 10, THandoff::Refused, 0, {}}),
    [](const ::testing::TestParamInfo<PostCase>& info) { return std::string(info.param.name); });

// The 200 ms wait runs out: the packet counts as not come; the mutex stays
// with its owner and the window's fields are untouched.
TEST_F(HandoffTest, AMutexHeldTooLongDropsThePacket)
{
    Buffer buffer = Posted(kGazeWire);
    WindowFields fields;
    const WindowFields untouched;
    bool displayed = false;
    {
        const MutexHolder holder(mutex);
        EXPECT_EQ(Take(buffer, kGazeWire.size(), fields, [&] { displayed = true; }), THandoff::Dropped);
        EXPECT_FALSE(MutexFree(mutex)) << "still the holder's";
    }
    EXPECT_FALSE(displayed);
    EXPECT_EQ(fields.Raw(), untouched.Raw());
    EXPECT_EQ(fields.Packet(), untouched.Packet());
    EXPECT_EQ(fields.length, untouched.length);
    EXPECT_TRUE(MutexFree(mutex));
}

// A display that throws still gives the mutex back.
TEST_F(HandoffTest, ADisplayThatThrowsReleasesTheMutex)
{
    Buffer buffer = Posted(kGazeWire);
    WindowFields fields;
    EXPECT_THROW(Take(buffer, kGazeWire.size(), fields, [] { throw std::runtime_error("display"); }),
                 std::runtime_error);
    EXPECT_TRUE(MutexFree(mutex));
}

// With the receive thread running: a window that takes every post with the
// hand-off. The thread posts into a buffer only after the window gave it
// back, so a post that goes missing shows a buffer that was not released.
class HandoffWindow : public TForm {
public:
    HandoffWindow(HANDLE mutex) : TForm(nullptr), FMutex(mutex) {}

    TReceiveThr* receiver = nullptr;
    std::vector<THandoff> results;
    std::vector<Bytes> shown;  // decoded records of taken packets
    bool holdMutexElsewhere = false;

    void WndProc(TMessage& Message) override
    {
        if (Message.Msg != WM_PACKET_READY) return TForm::WndProc(Message);
        std::unique_ptr<MutexHolder> holder;
        if (holdMutexElsewhere) holder = std::make_unique<MutexHolder>(FMutex);
        results.push_back(TakePostedPacket(FMutex, *receiver, Message.WParam, Message.LParam, FRaw, FPacket, FLength,
                                           [this] { shown.emplace_back(FPacket, FPacket + FLength); }));
    }

private:
    HANDLE FMutex;
    std::uint8_t FRaw[PACKET_BUFFER_SIZE] = {};
    std::uint8_t FPacket[PACKET_BUFFER_SIZE] = {};
    int FLength = 0;
};

TEST(HandoffWithReceiver, EveryPathGivesTheBufferBack)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexName().c_str());
    PtyTracker tracker;
    TCOM com{nullptr};
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    HandoffWindow window(mutex);
    TReceiveThr receiver(&window, &com, mutex);
    window.receiver = &receiver;
    receiver.Resume();

    // Step i sends packet i, whose start byte posts packet i-1 (the first
    // posts what came before it: nothing). The window takes each post before
    // the next step, so every post needs the buffer of the post before last.
    struct Step {
        Bytes packet;
        THandoff result;  // of the post the packet's start byte makes
        bool holdMutex = false;
    };
    const Bytes gaze = GazePacket(NumberedGaze(1));
    const std::vector<Step> steps{
        {{0x81}, THandoff::Refused},                           // nothing stored
        {PackStreamPacket(kTargetRecord), THandoff::Refused},  // a gaze start byte only
        {gaze, THandoff::Dropped, true},                       // the target point, mutex held elsewhere
        {{0x85}, THandoff::Taken},                             // the gaze packet, in the dropped one's buffer's turn
        {gaze, THandoff::Taken},                               // unknown type 5
        {{0x80}, THandoff::Taken},                             // the gaze packet again
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        window.holdMutexElsewhere = steps[i].holdMutex;
        ASSERT_TRUE(tracker.Send(steps[i].packet));
        ASSERT_TRUE(ProcessMessagesUntil([&] { return window.results.size() > i; }, 10s)) << "no post: a buffer kept";
    }
    receiver.Shutdown();

    std::vector<THandoff> expected;
    for (const Step& step : steps) expected.push_back(step.result);
    EXPECT_EQ(window.results, expected);
    EXPECT_EQ(window.shown, (std::vector<Bytes>{GazeRecord(NumberedGaze(1)), {}, GazeRecord(NumberedGaze(1))}));
    CloseHandle(mutex);
}

}  // namespace
