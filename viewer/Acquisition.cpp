// Acquisition control: "Single", "Continuous" with its request loop, "Stop"
// and "Clear".
#include "viewer/Viewer.h"

#include "tracker/Request.h"
#include "viewer/SampleLog.h"

namespace {

// How long a pass of the request loop that could not ask (no port open, or
// one that takes no byte) waits for the window's next message: the loop then
// sleeps instead of spinning, and the operator's actions still act at once.
constexpr int IDLE_PASS_WAIT_MS = 1;

}  // namespace

// Stream: arms the hand-off, which shows the next whole packet and ends the
// shot. On Demand: one request, shown when a whole reply came. While the
// line settles after a reply that was not whole, the request waits for it
// with the window working; "Stop", a switch to "Stream" or the end of the
// program give the shot up.
void TTestForm::BtnSingleClick(TObject* /*Sender*/)
{
    FMode = amSingle;
    FAcquiring = true;
    while (FOnDemand && FAcquiring && !Application->Terminated()) {
        const TReply reply = RequestPacket();
        if (reply.whole) ShowPacket();
        if (reply.settleMs == 0) return;
        Application->WaitAndProcessMessages(reply.settleMs);
    }
}

void TTestForm::BtnStartClick(TObject* /*Sender*/)
{
    LogFile.Create(SAMPLE_LOG_FILE);
    FMode = amContinuous;
    FAcquiring = true;
    BtnStop->SetEnabled(true);
    BtnStart->SetEnabled(false);
    BtnSingle->SetEnabled(false);

    // On Demand: request after request until "Stop" or a switch to "Stream",
    // both of which come in through the message processing of a pass; so do
    // every other action of the operator, a close of the window included.
    // A pass that asked nothing (the line still settling, no port) waits for
    // the window's events instead of spinning.
    while (FAcquiring && FOnDemand) {
        const TReply reply = RequestPacket();
        if (reply.whole) ShowPacket();
        if (reply.written)
            Application->ProcessMessages();
        else
            Application->WaitAndProcessMessages(reply.settleMs > 0 ? reply.settleMs : IDLE_PASS_WAIT_MS);
    }
}

void TTestForm::BtnStopClick(TObject* /*Sender*/)
{
    FMode = amStopped;
    FAcquiring = false;
    BtnStart->SetEnabled(true);
    BtnSingle->SetEnabled(true);
    LogFile.Close();
}

void TTestForm::ClearBTNClick(TObject* /*Sender*/)
{
    TTabSheet* page = PageControl1->ActivePage();
    if (page == Normal)
        ListView1->Items()->Clear();
    else if (page == Uncalibrated)
        ListView2->Items()->Clear();
    else if (page == TargetPoints)
        ListView3->Items()->Clear();
}
