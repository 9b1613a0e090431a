// The stream receive thread: polls the serial port, cuts the byte stream
// into packets at start marks in two alternating buffers and posts every
// finished packet to the main window.
#pragma once

#include "platform/WinTypes.h"
#include "tracker/Decode.h"
#include "vcl/Messages.h"
#include "vcl/Thread.h"

#include <atomic>
#include <cstdint>

class TCOM;
class TForm;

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

private:
    void ReceiveLoop();
    void Pass();
    void FinishPacket();

    TCOM* FCom;
    HANDLE FMutex;
    std::uint8_t FBuffer[2][PACKET_BUFFER_SIZE] = {};
    std::uint8_t* FBuffers[2];
    std::uint8_t* FPacketStart;
    std::uint8_t* FWritePos;
    int FBufferIndex = 0;
    TForm* FForm;
    // "Posted, not yet taken" for each buffer.
    std::atomic<bool> FPosted[2] = {false, false};
};
