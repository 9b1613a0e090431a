#include "tracker/ReceiveThr.h"

#include "platform/NamedMutex.h"
#include "serial/COM.h"
#include "vcl/Forms.h"

#include <algorithm>

TReceiveThr::TReceiveThr(TForm* Form, TCOM* Com, HANDLE Mutex)
    : TThread(true), FCom(Com), FMutex(Mutex), FBuffers{FBuffer[0], FBuffer[1]}, FPacketStart(FBuffers[0]),
      FWritePos(FBuffers[0]), FForm(Form)
{}

TReceiveThr::~TReceiveThr()
{
    Shutdown();
}

void TReceiveThr::Execute()
{
    ReceiveLoop();
}

void TReceiveThr::ReceiveLoop()
{
    // The terminate request is tested after each pass. Suspension parks the
    // thread between passes only, so a suspended thread holds neither the
    // mutex nor the port.
    do {
        if (!ParkWhileSuspended()) return;
        Pass();
    } while (!Terminated());
}

void TReceiveThr::Pass()
{
    if (FCom->BytesAvailable() <= 0) {
        // Not a spin: wait for the next byte, which ends the wait at once.
        FCom->WaitForInput(IDLE_WAIT_MS);
        return;
    }
    const std::uint8_t byte = FCom->ReadByte();

    if (byte & START_MARK) FinishPacket();

    if (FWritePos - FPacketStart >= PACKET_BUFFER_SIZE) {
        PostMessage(FForm->Handle(), WM_PACKET_OVERFLOW, 0, reinterpret_cast<LPARAM>(FPacketStart));
        FWritePos = FPacketStart;  // the byte is dropped; the buffer refills
        return;
    }
    *FWritePos++ = byte;
}

// A start byte ends the packet collected so far: post it and switch buffers
// once the window has taken the other buffer and the mutex is free. Bytes
// come in bursts, so a window that keeps up may still be a packet behind:
// wait for it, holding nothing, up to PACKET_HANDOFF_WAIT. Only a window
// stuck that long, or a suspension or end asked for meanwhile, drops the
// packet; the next one is then collected in the same buffer.
void TReceiveThr::FinishPacket()
{
    const int other = 1 - FBufferIndex;
    const auto deadline = std::chrono::steady_clock::now() + PACKET_HANDOFF_WAIT;
    if (WaitForOtherBuffer(other, deadline) && WaitForMutex(deadline)) {
        FPosted[FBufferIndex].store(true, std::memory_order_release);
        const auto stored = static_cast<WPARAM>(FWritePos - FPacketStart);
        if (!PostMessage(FForm->Handle(), WM_PACKET_READY, stored, reinterpret_cast<LPARAM>(FPacketStart))) {
            // Nobody will take a message that was never posted.
            FPosted[FBufferIndex].store(false, std::memory_order_release);
        }
        FBufferIndex = other;
        ReleaseMutex(FMutex);
    }
    FPacketStart = FWritePos = FBuffers[FBufferIndex];
}

// A stop request ends a wait, but what is free at once is taken.
bool TReceiveThr::WaitForOtherBuffer(int other, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(FReleaseLock);
    FReleased.wait_until(lock, deadline,
                         [&] { return !FPosted[other].load(std::memory_order_acquire) || StopRequested(); });
    return !FPosted[other].load(std::memory_order_acquire);
}

// The mutex has no wake-up of its own: wait in short slices, so a stop
// request ends the wait within one of them.
bool TReceiveThr::WaitForMutex(std::chrono::steady_clock::time_point deadline)
{
    constexpr auto slice = std::chrono::milliseconds(1);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const bool last = left <= std::chrono::milliseconds::zero() || StopRequested();
        const DWORD wait = last ? 0 : static_cast<DWORD>(std::min(left, slice).count());
        if (WaitForSingleObject(FMutex, wait) == WAIT_OBJECT_0) return true;
        if (last) return false;
    }
}

void TReceiveThr::ReleaseBuffer(LPARAM buffer)
{
    {
        const std::lock_guard<std::mutex> lock(FReleaseLock);
        for (int i = 0; i < 2; ++i) {
            if (reinterpret_cast<LPARAM>(FBuffers[i]) == buffer) FPosted[i].store(false, std::memory_order_release);
        }
    }
    FReleased.notify_all();
}

void TReceiveThr::WakeForStop()
{
    // Taking the lock orders this after a waiter's last look at the stop
    // request, so the notification cannot fall between look and wait.
    {
        const std::lock_guard<std::mutex> lock(FReleaseLock);
    }
    FReleased.notify_all();
}
