/*
 * Runs each TThread on one std::thread, with counted, cooperative suspension and a joining
 * shutdown. A process-wide registry under its own mutex holds each object from construction to
 * destruction, which is how ShutdownAll reaches it. FLock guards the count and the flags, while
 * the FParkRequested and FTerminated atomics give Execute reads without the lock. The worker waits
 * on FWake in Park, and Suspend waits on FStateChanged for the signals that Park and Run send.
 */
#include "vcl/Thread.h"

#include <algorithm>
#include <vector>

namespace {

// Every living TThread, for ShutdownAll.
struct ThreadRegistry {
    std::mutex lock;
    std::vector<TThread*> threads;
};

ThreadRegistry& Registry()
{
    static ThreadRegistry registry;
    return registry;
}

}  // namespace

TThread::TThread(bool CreateSuspended) : FSuspendCount(CreateSuspended ? 1 : 0), FParkRequested(CreateSuspended)
{
    ThreadRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    registry.threads.push_back(this);
}

TThread::~TThread()
{
    {
        ThreadRegistry& registry = Registry();
        std::lock_guard lock(registry.lock);
        // The object is removed under the registry lock before Shutdown, so a ShutdownAll that
        // starts later cannot reach an object being destroyed.
        std::erase(registry.threads, this);
    }
    Shutdown();
    // Still joinable only if deleted from its own thread, which the class
    // does not support; detach rather than abort the process.
    if (FThread.joinable()) FThread.detach();
}

void TThread::Start()
{
    std::lock_guard lock(FLock);
    // With a count above 0 Start does nothing; Resume launches the thread instead once the count
    // reaches 0.
    if (FSuspendCount == 0 && !FLaunched && !FShutdown) Launch();
}

void TThread::Resume()
{
    std::lock_guard lock(FLock);
    if (FSuspendCount == 0) return;
    --FSuspendCount;
    UpdateParkRequest();
    if (FSuspendCount > 0) return;
    if (!FLaunched) {
        if (!FShutdown) Launch();
    } else {
        FWake.notify_all();
    }
}

void TThread::Suspend()
{
    std::unique_lock lock(FLock);
    ++FSuspendCount;
    UpdateParkRequest();
    WakeForStop();
    // Before launch there is nothing to wait for. On the thread itself a wait would never end,
    // since the thread cannot park while blocked here.
    if (!FLaunched || std::this_thread::get_id() == FThreadId) return;
    // Counting parkings lets Suspend catch a park and a resume that both happen before its wait
    // wakes, when FParked is already false again.
    const unsigned parkingsBefore = FParkings;
    FStateChanged.wait(lock, [&] { return FParked || !FInExecute || FParkings != parkingsBefore; });
}

void TThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
    std::lock_guard lock(FLock);
    WakeForStop();
}

bool TThread::StopRequested() const
{
    return FParkRequested.load(std::memory_order_acquire) || Terminated();
}

bool TThread::Suspended() const
{
    std::lock_guard lock(FLock);
    return FSuspendCount > 0;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard lock(FLock);
    return FFatal;
}

void TThread::RequestShutdown()
{
    FTerminated.store(true, std::memory_order_release);
    std::lock_guard lock(FLock);
    FShutdown = true;
    UpdateParkRequest();
    WakeForStop();
    FWake.notify_all();
}

void TThread::Shutdown()
{
    RequestShutdown();
    std::lock_guard join(FJoinLock);
    // FJoinLock keeps two callers from joining at once, since std::thread does not allow that; a
    // later caller finds the thread no longer joinable.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TThread::ShutdownAll()
{
    ThreadRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    // Wake them all first so they end side by side, then join each.
    for (TThread* thread : registry.threads) thread->RequestShutdown();
    for (TThread* thread : registry.threads) thread->Shutdown();
}

bool TThread::ParkWhileSuspended()
{
    if (!FParkRequested.load(std::memory_order_acquire)) return true;
    std::unique_lock lock(FLock);
    return Park(lock);
}

bool TThread::Park(std::unique_lock<std::mutex>& lock)
{
    if (FSuspendCount > 0 && !FShutdown) {
        FParked = true;
        ++FParkings;
        FStateChanged.notify_all();
        FWake.wait(lock, [this] { return FSuspendCount == 0 || FShutdown; });
        FParked = false;
    }
    return !FShutdown;
}

// Called with FLock held.
void TThread::UpdateParkRequest()
{
    FParkRequested.store(FSuspendCount > 0 || FShutdown, std::memory_order_release);
}

// Called with FLock held.
void TThread::Launch()
{
    // Launch runs with FLock held, so Run blocks on FLock until FThreadId and FLaunched are set.
    FThread = std::thread(&TThread::Run, this);
    FThreadId = FThread.get_id();
    FLaunched = true;
}

void TThread::Run()
{
    {
        std::unique_lock lock(FLock);
        // Suspended again between the launch and this point: wait here,
        // before Execute.
        if (!Park(lock)) return;
        FInExecute = true;
    }
    std::exception_ptr fatal;
    try {
        Execute();
    } catch (...) {
        // The exception is kept rather than left to escape, since one escaping a std::thread
        // function calls std::terminate.
        fatal = std::current_exception();
    }
    std::lock_guard lock(FLock);
    // Clearing FInExecute and notifying releases a Suspend that waits for an Execute that never
    // parks.
    FFatal = fatal;
    FInExecute = false;
    FStateChanged.notify_all();
}
