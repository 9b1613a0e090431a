// The stream receive thread: polls the serial port, cuts the byte stream
// into packets at start marks in two alternating buffers and posts every
// finished packet to the main window.
#pragma once

#include "platform/WinTypes.h"
#include "tracker/Decode.h"
#include "vcl/Messages.h"
#include "vcl/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TCOM;
class TForm;

// How long a finished packet waits for the window to take the other buffer
// and free the mutex before it is dropped: far longer than a window that
// keeps up ever needs, short enough that the port's queue holds what
// arrives meanwhile.
inline constexpr std::chrono::milliseconds PACKET_HANDOFF_WAIT{100};
// A pass that finds no byte waiting waits this long for one.
inline constexpr int IDLE_WAIT_MS = 1;

// Posted with the number of bytes stored for the packet (first parameter)
// and the address of the buffer that holds it (second parameter).
inline constexpr UINT WM_PACKET_READY = WM_USER + 1000;
// Posted with 0 and the address of the buffer being filled when a packet
// outgrew it.
inline constexpr UINT WM_PACKET_OVERFLOW = WM_USER + 1001;

class TReceiveThr : public TThread {
public:
    // Created suspended; the form, the port object and the mutex stay owned
    // by the caller.
    TReceiveThr(TForm* Form, TCOM* Com, HANDLE Mutex);
    // Ends and joins the thread before the buffers go.
    ~TReceiveThr() override;

    // The window calls this for every WM_PACKET_READY once it has copied the
    // buffer, or when it drops the message unread: until then the thread
    // never writes into that buffer again.
    void ReleaseBuffer(LPARAM buffer);

protected:
    void Execute() override;
    void WakeForStop() override;

private:
    void ReceiveLoop();
    void Pass();
    void FinishPacket();
    bool WaitForOtherBuffer(int other, std::chrono::steady_clock::time_point deadline);
    bool WaitForMutex(std::chrono::steady_clock::time_point deadline);

    TCOM* FCom;
    HANDLE FMutex;
    std::uint8_t FBuffer[2][PACKET_BUFFER_SIZE] = {};
    std::uint8_t* FBuffers[2];
    std::uint8_t* FPacketStart;
    std::uint8_t* FWritePos;
    int FBufferIndex = 0;
    TForm* FForm;
    // "Posted, not yet taken" for each buffer; changed under FReleaseLock,
    // and FReleased tells a thread waiting for a buffer of every change and
    // of a stop request.
    std::atomic<bool> FPosted[2] = {false, false};
    std::mutex FReleaseLock;
    std::condition_variable FReleased;
};
