// The port controls: the port box, the rate box and the port's "Connect".
#include "viewer/Viewer.h"

#include "serial/COM.h"
#include "tracker/ReceiveThr.h"

// Every change of the port box's text moves the port object to that name at
// the rate it holds; whether the port opens is not shown.
void TTestForm::BoxCOMChange(TObject* /*Sender*/)
{
    FCom->Close();
    FCom->SetPort(BoxCOM->Text());
}

// A text that is no whole number raises the conversion error before the port
// object is touched; the exception dialog shows it.
void TTestForm::BoxRateChange(TObject* /*Sender*/)
{
    FCom->SetBaudRate(StrToInt(BoxRate->Text()));
}

void TTestForm::BtnConnClick(TObject* /*Sender*/)
{
    // Converted first: a refused rate changes nothing at all.
    const int rate = StrToInt(BoxRate->Text());
    if (!FCom->Open(BoxCOM->Text(), rate)) {
        ShowStatus("error of port initialization");
        return;
    }
    ShowStatus("COM initializited");
    ShowError("");
    ShowByteCount(0);
    if (FReceiver->Suspended() && !FOnDemand) FReceiver->Resume();
}
