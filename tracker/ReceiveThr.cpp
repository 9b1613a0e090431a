#include "tracker/ReceiveThr.h"

#include "platform/NamedMutex.h"
#include "serial/COM.h"
#include "vcl/Forms.h"

TReceiveThr::TReceiveThr(TForm* Form, TCOM* Com, HANDLE Mutex)
    : TThread(true), FCom(Com), FMutex(Mutex), FBuffers{FBuffer[0], FBuffer[1]},
      FPacketStart(FBuffers[0]), FWritePos(FBuffers[0]), FForm(Form)
{
}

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
    if (FCom->BytesAvailable() <= 0) return;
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
// when the mutex is free and the other buffer has been taken by the window;
// otherwise drop it and collect the next packet in the same buffer.
void TReceiveThr::FinishPacket()
{
    const int other = 1 - FBufferIndex;
    if (!FPosted[other].load(std::memory_order_acquire) && WaitForSingleObject(FMutex, 0) == WAIT_OBJECT_0) {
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

void TReceiveThr::ReleaseBuffer(LPARAM buffer)
{
    for (int i = 0; i < 2; ++i) {
        if (reinterpret_cast<LPARAM>(FBuffers[i]) == buffer) FPosted[i].store(false, std::memory_order_release);
    }
}
