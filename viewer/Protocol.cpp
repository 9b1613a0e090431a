// The protocol choice: Stream (the receive thread delivers packets) or
// On Demand (the window requests each packet).
#include "viewer/Viewer.h"

#include "tracker/ReceiveThr.h"

void TTestForm::OnProtocolSelect(TObject* /*Sender*/)
{
    ListView1->Items()->Clear();
    ListView3->Items()->Clear();
    ListView2->Items()->Clear();

    // No selection counts as On Demand.
    FOnDemand = ProtocolSelectRG->ItemIndex() != 0;
    // Suspensions count, so this neither looks at the thread's present state
    // nor at the port.
    if (FOnDemand)
        FReceiver->Suspend();
    else
        FReceiver->Resume();
}
