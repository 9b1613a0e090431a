// The packets' way into the window: the stream hand-off of posted packets
// and the on-demand request.
#include "viewer/Viewer.h"

#include "tracker/Handoff.h"
#include "tracker/ReceiveThr.h"

void TTestForm::HandlePacketMessage(TMessage& Message)
{
    if (FOnDemand || !FAcquiring) {
        // Not taken, but given back: the thread must never wait for a
        // buffer nobody will copy.
        if (Message.Msg == WM_PACKET_READY) FReceiver->ReleaseBuffer(Message.LParam);
        TForm::WndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PACKET_READY:
        // A packet dropped at the mutex or refused as not whole counts as not
        // having come: a pending Single shot waits for the next one.
        TakePostedPacket(FMutex, *FReceiver, Message.WParam, Message.LParam, FRawPacket, FPacket, FPacketLength,
                         [this] {
                             if (FPacketLength != 0) ShowPacket();
                             if (FMode == amSingle) FAcquiring = false;
                         });
        return;
    case WM_PACKET_OVERFLOW:
        return;
    default:
        TForm::WndProc(Message);
    }
}

TReply TTestForm::RequestPacket()
{
    return FRequestLine.Request(*FCom, FPacket, FPacketLength);
}
