// The class library's thread class on std::thread.
//
// Suspensions count: one at creation when created suspended, +1 per
// Suspend, -1 per Resume (never below 0); the thread runs only at 0. A
// std::thread cannot be frozen from outside, so suspension is cooperative:
// Execute calls ParkWhileSuspended between two passes of its loop, and the
// thread stops there, holding nothing of its caller's. Terminate only marks;
// Execute's loop tests Terminated itself.
//
// Ending: Shutdown (and the destructor, and ShutdownAll for every living
// thread) marks the thread terminated, wakes it where it is parked (there
// ParkWhileSuspended returns false) and joins it. A thread that never left
// its creation suspension ends without running Execute.
//
// Lifetime: ShutdownAll does not delete the objects; whoever holds the
// pointer decides, and a later delete is fine. A derived class whose Execute
// uses its own members must call Shutdown first thing in its destructor: the
// base destructor runs only after those members are gone. A TThread is never
// deleted from its own thread (there is no free-on-terminate).
#pragma once

#include "vcl/Classes.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

class TThread : public TObject {
public:
    // With CreateSuspended false the thread is ready to run but starts only
    // at Start(): a base constructor cannot run the Execute of an object
    // whose derived part is not built yet.
    explicit TThread(bool CreateSuspended);
    ~TThread() override;

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread created not suspended; nothing otherwise.
    void Start();
    // Takes one suspension away (none at 0); at 0 the thread runs.
    void Resume();
    // Adds one suspension. From another thread it returns only once the
    // thread is parked in ParkWhileSuspended, has not yet begun Execute, or
    // has finished (so an Execute that never parks makes it wait for the
    // end). From the thread itself it returns at once and the thread parks
    // at its next ParkWhileSuspended.
    void Suspend();
    // Only marks the thread; a parked thread stays parked.
    void Terminate();
    bool Suspended() const;
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

    // Marks terminated, wakes a parked thread, joins. Idempotent; the object
    // stays valid. Called on the thread itself it does not join.
    void Shutdown();
    // Shutdown for every living TThread, e.g. at exit or in a test's
    // teardown; safe to call again. Execute must not create or destroy
    // TThread objects while this runs.
    static void ShutdownAll();

    // An exception that escaped Execute, or null.
    std::exception_ptr FatalException() const;

protected:
    virtual void Execute() = 0;

    // Called by Execute between two passes of its loop, on its own thread.
    // Parks while suspended; false when the thread must end now (it was shut
    // down), true to go on with the next pass.
    bool ParkWhileSuspended();

    // A suspension, terminate request or end is pending: a wait of Execute's
    // own inside a pass should end now. Lock-free, from any thread.
    bool StopRequested() const;
    // Called on the requesting thread by Suspend, Terminate and the end once
    // StopRequested holds, so an override can wake such a wait. It runs with
    // the thread object's lock held: notify only, call nothing of TThread.
    virtual void WakeForStop() {}

private:
    void RequestShutdown();
    void Launch();
    void Run();
    void UpdateParkRequest();
    // Waits, with FLock held, until the count is 0 or the thread is shut
    // down; true when it may go on.
    bool Park(std::unique_lock<std::mutex>& lock);

    mutable std::mutex FLock;
    std::condition_variable FWake;          // the parked thread waits here
    std::condition_variable FStateChanged;  // Suspend waits here
    int FSuspendCount;
    bool FLaunched = false;
    bool FInExecute = false;
    bool FParked = false;
    unsigned FParkings = 0;  // times the thread has parked: lets Suspend see a park it missed
    bool FShutdown = false;
    // Count above 0 or shut down: lets a spinning loop pass ParkWhileSuspended
    // without taking FLock.
    std::atomic<bool> FParkRequested;
    std::thread::id FThreadId;
    std::exception_ptr FFatal;
    std::atomic<bool> FTerminated{false};

    std::mutex FJoinLock;  // one joiner at a time
    std::thread FThread;
};
