// Waiting for input on a real pseudo-terminal: a byte ends the wait, and a
// port that can signal nothing still waits out its time, never returning at
// once to a caller that polls in a loop.
#include "platform/Comm.h"

#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How the line stands when WaitCommInput is called: Quiet sends nothing, BytesWaiting has one byte
// already counted, ByteDuringTheWait sends one 20 ms into the wait, and HungUp closes the master
// side first.
enum class Line { Quiet, BytesWaiting, ByteDuringTheWait, HungUp };

// One row of the table: `name` becomes the test's name, `milliseconds` the wait limit, and
// `expected` what WaitCommInput must return.
struct WaitCase {
    const char* name;
    Line line;
    DWORD milliseconds;
    BOOL expected;
};

class CommWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(CommWait, EndsWithInputOrWhenTheTimeIsOut)
{
    const WaitCase& c = GetParam();
    PtyTracker tracker;
    const HANDLE port =
        CreateFileA(tracker.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    if (c.line == Line::BytesWaiting) {
        // The wait starts only once the port counts the byte, so the zero-time case sees it on its
        // single look; the poll gives up after 5 s.
        ASSERT_TRUE(tracker.Send({0x80}));
        ASSERT_TRUE(WaitUntil(
            [&] {
                COMSTAT stat;
                DWORD errors = 0;
                return ClearCommError(port, &errors, &stat) && stat.cbInQue == 1;
            },
            5s));
    }
    // With the master closed the slave can report no input, and the case expects FALSE only after
    // the full 20 ms, not at once.
    if (c.line == Line::HungUp) tracker.CloseMaster();
    std::thread late;
    if (c.line == Line::ByteDuringTheWait) {
        late = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            tracker.Send({0x80});
        });
    }

    const auto start = Clock::now();
    EXPECT_EQ(WaitCommInput(port, c.milliseconds), c.expected);
    const auto waited = Clock::now() - start;
    // The thread captures tracker by reference, so it is joined before the tracker goes out of
    // scope.
    if (late.joinable()) late.join();
    // Only a FALSE result is timed, because waiting less than the limit would mean the call
    // returned early; for a limit of 0 the check always holds.
    if (!c.expected) {
        EXPECT_GE(waited, std::chrono::milliseconds(c.milliseconds)) << "the time is waited out";
    }
    EXPECT_TRUE(CloseHandle(port));
}

INSTANTIATE_TEST_SUITE_P(Table, CommWait,
                         ::testing::Values(WaitCase{"Quiet", Line::Quiet, 20, FALSE},
                                           WaitCase{"QuietLooksOnce", Line::Quiet, 0, FALSE},
                                           WaitCase{"BytesWaiting", Line::BytesWaiting, 10000, TRUE},
                                           WaitCase{"BytesWaitingLooksOnce", Line::BytesWaiting, 0, TRUE},
                                           WaitCase{"ByteDuringTheWait", Line::ByteDuringTheWait, 10000, TRUE},
                                           WaitCase{"HungUp", Line::HungUp, 20, FALSE}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(CommWaitHandle, NoPortIsRefusedAtOnce)
{
    EXPECT_FALSE(WaitCommInput(nullptr, 10000));
    EXPECT_FALSE(WaitCommInput(INVALID_HANDLE_VALUE, 10000));
}

}  // namespace
