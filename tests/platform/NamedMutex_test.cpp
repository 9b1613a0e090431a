/*
 * Checks the platform's mutex objects: initial ownership, recursive taking, release only by the
 * owner, timed and infinite waits, sharing by name, and failure on bad handles. Ownership belongs
 * to a thread, so every probe of whether a mutex is free runs on a new thread through
 * OnOtherThread; a probe from the owner would simply take it again. Named mutexes carry the
 * current test's name, so no two tests meet on one object.
 */
#include "platform/NamedMutex.h"

#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs `f` on a thread of its own and returns its result.
template <class F>
auto OnOtherThread(F f)
{
    // std::launch::async forces a new thread and get() waits for it, so the caller blocks while f
    // runs on a thread that owns nothing.
    return std::async(std::launch::async, f).get();
}

// WAIT_TIMEOUT means another thread holds the mutex and WAIT_OBJECT_0 that it was free; a
// successful take is released at once, so the probe leaves the mutex unowned.
DWORD TryFromOtherThread(HANDLE mutex)
{
    return OnOtherThread([mutex] {
        const DWORD result = WaitForSingleObject(mutex, 0);
        if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
        return result;
    });
}

class NamedMutexTest : public ::testing::Test {
protected:
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};

    // A name no other test uses, so tests never share a mutex.
    std::string Name() const
    {
        return std::string("NamedMutexTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

TEST_F(NamedMutexTest, InitialOwnerHoldsItUntilRelease)
{
    HANDLE mutex = CreateMutexA(&attributes, TRUE, Name().c_str());
    ASSERT_NE(mutex, nullptr);

    EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT);
    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    EXPECT_EQ(TryFromOtherThread(mutex), WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST_F(NamedMutexTest, CreatedWithoutOwnerIsFree)
{
    HANDLE mutex = CreateMutexA(&attributes, FALSE, Name().c_str());
    EXPECT_EQ(TryFromOtherThread(mutex), WAIT_OBJECT_0);
    // Releasing a mutex that the calling thread does not own is refused.
    EXPECT_EQ(ReleaseMutex(mutex), FALSE) << "nobody owns it";
    CloseHandle(mutex);
}

TEST_F(NamedMutexTest, TimedWaitRunsOutWhileHeld)
{
    // Unnamed and held by the test thread, so the waiter on another thread must wait out its whole
    // 50 ms.
    HANDLE mutex = CreateMutexA(&attributes, TRUE, nullptr);

    const auto started = Clock::now();
    const DWORD result = OnOtherThread([mutex] { return WaitForSingleObject(mutex, 50); });
    const auto waited = Clock::now() - started;

    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_GE(waited, 50ms);
    // The upper bound only catches a wait that never ends.
    EXPECT_LT(waited, 10s);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST_F(NamedMutexTest, TimedAndInfiniteWaitsAreWokenByRelease)
{
    for (const DWORD timeout : {DWORD{60'000}, INFINITE}) {
        HANDLE mutex = CreateMutexA(&attributes, TRUE, nullptr);
        std::atomic<bool> waiting{false};
        // `waiting` is set just before the wait starts, so the release may come before or during
        // it; either way the waiter must end up with WAIT_OBJECT_0.
        auto waiter = std::async(std::launch::async, [&] {
            waiting = true;
            const DWORD result = WaitForSingleObject(mutex, timeout);
            // A successful release here proves the waiter became the owner, and it frees the mutex
            // before the handle is closed.
            const bool owns = ReleaseMutex(mutex) == TRUE;
            return std::pair{result, owns};
        });
        EXPECT_TRUE(WaitUntil([&] { return waiting.load(); }, 30s));

        const auto released = Clock::now();
        ASSERT_EQ(ReleaseMutex(mutex), TRUE);
        ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready) << "timeout " << timeout;
        const auto [result, owned] = waiter.get();
        EXPECT_EQ(result, WAIT_OBJECT_0) << "timeout " << timeout;
        EXPECT_TRUE(owned) << "the waiter owned it after the wait";
        EXPECT_LT(Clock::now() - released, 30s);
        CloseHandle(mutex);
    }
}

TEST_F(NamedMutexTest, OnlyTheOwnerCanRelease)
{
    HANDLE mutex = CreateMutexA(&attributes, TRUE, Name().c_str());

    EXPECT_EQ(OnOtherThread([mutex] { return ReleaseMutex(mutex); }), FALSE);
    EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT) << "a refused release leaves it held";
    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    CloseHandle(mutex);
}

TEST_F(NamedMutexTest, OwnershipIsRecursive)
{
    HANDLE mutex = CreateMutexA(&attributes, FALSE, Name().c_str());

    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // A second take by the owner succeeds at once and is counted, so two releases are needed
    // before another thread can take it.
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0) << "the owner must not block on itself";

    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT) << "still held once";
    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    EXPECT_EQ(TryFromOtherThread(mutex), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(mutex), FALSE) << "released more often than taken";
    CloseHandle(mutex);
}

TEST_F(NamedMutexTest, SameNameSharesOneMutex)
{
    // The first creation makes the test thread the owner; the second opens that same object, and
    // the third a different one.
    HANDLE first = CreateMutexA(&attributes, TRUE, Name().c_str());
    HANDLE second = CreateMutexA(&attributes, TRUE, Name().c_str());
    HANDLE otherName = CreateMutexA(&attributes, FALSE, (Name() + ".other").c_str());

    EXPECT_EQ(TryFromOtherThread(second), WAIT_TIMEOUT) << "held through the first handle";
    EXPECT_EQ(TryFromOtherThread(otherName), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(second), TRUE) << "the same owner through either handle";
    EXPECT_EQ(ReleaseMutex(first), FALSE) << "initial ownership of an existing name is ignored";
    EXPECT_EQ(TryFromOtherThread(first), WAIT_OBJECT_0);

    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(otherName);
}

TEST_F(NamedMutexTest, UnnamedMutexesAreDistinct)
{
    HANDLE first = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE second = CreateMutexA(nullptr, FALSE, nullptr);
    // Three separate objects: the two not given initial ownership are free while the first is
    // held.
    HANDLE third = CreateMutexA(nullptr, FALSE, "");

    EXPECT_EQ(TryFromOtherThread(second), WAIT_OBJECT_0);
    EXPECT_EQ(TryFromOtherThread(third), WAIT_OBJECT_0);
    ReleaseMutex(first);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(third);
}

TEST_F(NamedMutexTest, NameLivesWhileAHandleIsOpen)
{
    HANDLE first = CreateMutexA(&attributes, TRUE, Name().c_str());
    HANDLE second = CreateMutexA(&attributes, FALSE, Name().c_str());

    CloseHandle(first);
    EXPECT_EQ(TryFromOtherThread(second), WAIT_TIMEOUT) << "closing one handle keeps the mutex and its owner";
    ReleaseMutex(second);
    CloseHandle(second);

    // Once both handles are closed the name can be created again, and the new mutex starts free.
    HANDLE fresh = CreateMutexA(&attributes, FALSE, Name().c_str());
    EXPECT_EQ(TryFromOtherThread(fresh), WAIT_OBJECT_0);
    CloseHandle(fresh);
}

TEST_F(NamedMutexTest, BadHandlesFail)
{
    HANDLE closed = CreateMutexA(&attributes, FALSE, Name().c_str());
    CloseHandle(closed);

    // A handle that was already closed fails like null and INVALID_HANDLE_VALUE: waits report
    // WAIT_FAILED and releases return FALSE.
    for (HANDLE bad : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, closed}) {
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(ReleaseMutex(bad), FALSE);
    }
}

}  // namespace
