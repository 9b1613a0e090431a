// The timer: ticks from the window's event processing while enabled, inside
// the exception guard.
#include "tests/support/GuiTestSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Timer, TicksFromMessageProcessingOnlyWhileEnabled)
{
    // Defaults: enabled, with an interval of 1000 ms.
    TTimer timer(nullptr);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    int ticks = 0;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    };
    timer.SetInterval(5);
    // Not from a thread of its own: nothing ticks while messages wait.
    std::this_thread::sleep_for(20ms);
    // Twenty milliseconds without message processing give no ticks, even at a 5 ms interval.
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(ProcessMessagesUntil([&] { return ticks >= 3; }));

    timer.SetEnabled(false);
    const int stopped = ticks;
    std::this_thread::sleep_for(20ms);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, stopped);

    timer.SetEnabled(true);
    EXPECT_TRUE(ProcessMessagesUntil([&] { return ticks > stopped; }));
    // An interval of 0 stops the ticks while the timer stays enabled.
    timer.SetInterval(0);
    const int noInterval = ticks;
    std::this_thread::sleep_for(20ms);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, noInterval);
}

TEST(Timer, AnExceptionInOnTimerIsShownAndTheTicksGoOn)
{
    TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        // Only the first tick throws. The exception is shown once, with a full stop added, and
        // ticking continues.
        if (++ticks == 1) throw Exception("tick failed");
    };
    timer.SetInterval(5);
    EXPECT_TRUE(ProcessMessagesUntil([&] { return ticks >= 2; }));
    EXPECT_EQ(ShownExceptions(), std::vector<std::string>{"tick failed."});
}

}  // namespace
