/*
 * These tests drive TThread through PassLoop, whose Execute parks between passes, runs one long
 * flagged pass, and stops once Terminated is set. Suspend and Resume keep a count: creation
 * suspended counts as one, and a Resume at zero banks nothing. Suspend must not return until the
 * thread is parked. Terminate, ShutdownAll and destruction end the loop without starting another
 * pass, and never start a thread that was never resumed. TearDown calls ShutdownAll, so no thread
 * outlives its test.
 */
#include "vcl/Thread.h"

#include "tests/support/Wait.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True when `holds` stays true for the whole of `span`, polled all along.
template <class Predicate>
bool StaysTrue(Predicate holds, std::chrono::milliseconds span = 50ms)
{
    // The condition is polled until the deadline and checked once more after it, so a failure in
    // the last moment still counts.
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        if (!holds()) return false;
        std::this_thread::yield();
    }
    return holds();
}

// A loop as the receive thread runs it: park between passes, one pass,
// test the terminate request. A pass is long and flags itself, so a
// Suspend that returned while a pass was under way would be seen.
class PassLoop : public TThread {
public:
    // Most tests use the default and start parked, so they must call Resume before anything runs.
    explicit PassLoop(bool createSuspended = true) : TThread(createSuspended) {}
    // Shutdown runs in the body, before the atomics below and the TThread base are destroyed, so
    // the thread is ended while the state Execute writes still exists.
    ~PassLoop() override { Shutdown(); }

    std::atomic<long> passes{0};
    std::atomic<bool> insidePass{false};
    // A test sets this to pin the thread inside a pass and so observe a call made mid-pass.
    std::atomic<bool> holdPass{false};  // a pass waits while this is set
    std::atomic<bool> began{false};
    std::atomic<bool> ended{false};
    // Outlives the object, for tests that delete it.
    std::shared_ptr<std::atomic<bool>> endedOutside = std::make_shared<std::atomic<bool>>(false);

protected:
    void Execute() override
    {
        began = true;
        do {
            // A false result leaves the loop without another pass; a parked thread woken by
            // ShutdownAll keeps its pass count.
            if (!ParkWhileSuspended()) break;
            insidePass = true;
            ++passes;
            // A relaxed counter lengthens the pass; nothing reads spin.
            for (int i = 0; i < 2000; ++i) spin.fetch_add(1, std::memory_order_relaxed);
            while (holdPass) std::this_thread::yield();
            insidePass = false;
        } while (!Terminated());
        // Both flags are set only after the loop. endedOutside is shared, so a test can read it
        // after deleting the object.
        ended = true;
        *endedOutside = true;
    }

private:
    std::atomic<long> spin{0};
};

class ThreadTest : public ::testing::Test {
protected:
    void TearDown() override { TThread::ShutdownAll(); }

    static void RunUntilItPasses(PassLoop& thread)
    {
        // Counting passes before Resume and waiting for the count to grow proves the thread
        // actually ran.
        const long before = thread.passes;
        thread.Resume();
        ASSERT_TRUE(WaitUntil([&] { return thread.passes > before; }));
    }
};

TEST_F(ThreadTest, SuspensionsCount)
{
    PassLoop thread;
    EXPECT_TRUE(thread.Suspended()) << "created suspended";

    thread.Suspend();
    thread.Resume();
    // Count: 1 from creation, 2 after Suspend, 1 after this Resume, so the thread is still
    // suspended.
    EXPECT_TRUE(thread.Suspended()) << "creation and Suspend need two resumes";
    EXPECT_FALSE(thread.began) << "not started while suspended";

    RunUntilItPasses(thread);
    EXPECT_FALSE(thread.Suspended());

    thread.Suspend();
    thread.Suspend();
    thread.Resume();
    // Two suspends then one resume leaves a count of 1, and the thread stays parked.
    EXPECT_TRUE(thread.Suspended());
    const long parkedAt = thread.passes;
    EXPECT_TRUE(StaysTrue([&] { return thread.passes == parkedAt; })) << "one of two suspensions left";

    RunUntilItPasses(thread);
    // The count stays at 0 rather than going to -1, so the next Suspend parks the thread.
    thread.Resume();  // at 0: nothing to take away
    thread.Suspend();
    EXPECT_TRUE(thread.Suspended()) << "a Resume at 0 must not bank a suspension";
}

TEST_F(ThreadTest, SuspendReturnsOnlyOnceParked)
{
    PassLoop thread;
    RunUntilItPasses(thread);

    // The 200 rounds try to catch Suspend returning mid-pass. Every 50th round also checks that
    // the thread stays parked for 50 ms.
    for (int round = 0; round < 200; ++round) {
        thread.Suspend();
        ASSERT_FALSE(thread.insidePass) << "round " << round;
        const long parkedAt = thread.passes;
        if (round % 50 == 0) {
            ASSERT_TRUE(StaysTrue([&] { return thread.passes == parkedAt && !thread.insidePass; }));
        }
        thread.Resume();
    }
}

TEST_F(ThreadTest, SuspendWaitsForThePassUnderWay)
{
    PassLoop thread;
    thread.holdPass = true;
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.insidePass.load(); }));

    // Suspend runs on another thread, so the test can see it block while the pass is held.
    auto suspended = std::async(std::launch::async, [&] { thread.Suspend(); });
    EXPECT_EQ(suspended.wait_for(50ms), std::future_status::timeout) << "returned inside a pass";
    thread.holdPass = false;
    ASSERT_EQ(suspended.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(thread.insidePass);
    EXPECT_TRUE(thread.Suspended());
}

TEST_F(ThreadTest, TerminateEndsTheLoopAfterThePassUnderWay)
{
    PassLoop thread;
    thread.holdPass = true;
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.insidePass.load(); }));

    // Terminate only raises the request; the held pass keeps the thread from ending.
    thread.Terminate();  // returns at once although the pass is held
    EXPECT_TRUE(thread.Terminated());
    EXPECT_FALSE(thread.ended);

    thread.holdPass = false;
    ASSERT_TRUE(WaitUntil([&] { return thread.ended.load(); }));
    // The loop tests Terminated after each pass, so the held pass finishes and no second pass
    // starts.
    EXPECT_EQ(thread.passes, 1) << "no pass after the one under way";
}

TEST_F(ThreadTest, TerminateLeavesAParkedThreadParked)
{
    PassLoop thread;
    RunUntilItPasses(thread);
    thread.Suspend();
    // Terminate does not wake a parked thread; only the later Resume lets it reach the loop's end.
    thread.Terminate();
    EXPECT_TRUE(thread.Suspended());
    EXPECT_TRUE(StaysTrue([&] { return !thread.ended; }));

    thread.Resume();
    EXPECT_TRUE(WaitUntil([&] { return thread.ended.load(); }));
}

TEST_F(ThreadTest, ShutdownAllEndsRunningParkedAndNeverStartedThreads)
{
    // Left undeleted on purpose: ShutdownAll joins them and they stay valid.
    auto running = std::make_unique<PassLoop>();
    auto parked = std::make_unique<PassLoop>();
    auto neverStarted = std::make_unique<PassLoop>();
    RunUntilItPasses(*running);
    RunUntilItPasses(*parked);
    parked->Suspend();
    const long parkedAt = parked->passes;

    TThread::ShutdownAll();

    EXPECT_TRUE(running->ended);
    EXPECT_TRUE(parked->ended);
    // The parked thread was woken only to end, not to run another pass.
    EXPECT_EQ(parked->passes, parkedAt) << "woken to end, not to run another pass";
    EXPECT_FALSE(neverStarted->began);
    for (PassLoop* thread : {running.get(), parked.get(), neverStarted.get()}) EXPECT_TRUE(thread->Terminated());

    // After ShutdownAll, a Resume does not start a thread that never ran.
    neverStarted->Resume();
    EXPECT_FALSE(neverStarted->began) << "no start after the end";
    TThread::ShutdownAll();  // again: nothing left to do
}

TEST_F(ThreadTest, DestroyingEndsAndJoinsTheThread)
{
    enum class State { Running, Parked, NeverStarted };
    for (State state : {State::Running, State::Parked, State::NeverStarted}) {
        auto thread = std::make_unique<PassLoop>();
        if (state != State::NeverStarted) RunUntilItPasses(*thread);
        if (state == State::Parked) thread->Suspend();
        // The shared flag is copied out, so it can still be read after reset deletes the thread.
        const auto ended = thread->endedOutside;

        thread.reset();
        // A never-started thread is destroyed without running Execute, so its flag stays false.
        EXPECT_EQ(ended->load(), state != State::NeverStarted) << "state " << static_cast<int>(state);
    }
}

TEST_F(ThreadTest, CreatedNotSuspendedRunsOnceStarted)
{
    PassLoop thread(false);
    EXPECT_FALSE(thread.Suspended());
    // Created not suspended, the thread runs once Start is called.
    thread.Start();
    EXPECT_TRUE(WaitUntil([&] { return thread.passes > 0; }));
}

TEST_F(ThreadTest, AnExceptionEscapingExecuteIsKept)
{
    struct Throwing : TThread {
        Throwing() : TThread(true) {}
        ~Throwing() override { Shutdown(); }
        void Execute() override { throw std::runtime_error("lost port"); }
    } thread;
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.FatalException() != nullptr; }));
    // The exception escaping Execute is kept as an exception_ptr and can be rethrown with its own
    // type.
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

}  // namespace
