// The lock that serialises the port object's operations. It is recursive
// (Open calls Close, SetPort calls Open) and fair: threads get it in the
// order they asked. The receive thread asks again at once after every
// release; an ordinary mutex lets it win again and again, and the window's
// thread would wait for as long as the scheduler pleases.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class PortLock {
public:
    void lock()
    {
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(FState);
        if (FDepth > 0 && FOwner == me) {
            ++FDepth;
            return;
        }
        const std::uint64_t ticket = FNextTicket++;
        FTurn.wait(guard, [&] { return FServing == ticket; });
        FOwner = me;
        FDepth = 1;
    }

    void unlock()
    {
        std::lock_guard<std::mutex> guard(FState);
        if (--FDepth > 0) return;
        FOwner = std::thread::id();
        ++FServing;
        FTurn.notify_all();
    }

private:
    std::mutex FState;
    std::condition_variable FTurn;
    std::uint64_t FNextTicket = 0;
    std::uint64_t FServing = 0;
    std::thread::id FOwner;
    int FDepth = 0;
};
