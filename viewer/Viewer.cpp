// Start-up and close of the main window: the shared objects, the stored
// settings and their write-back.
#include "viewer/Viewer.h"

#include "platform/Comm.h"
#include "serial/COM.h"
#include "tracker/ReceiveThr.h"
#include "vcl/Signals.h"
#include "viewer/SampleLog.h"

namespace {

const char* const BUFFER_MUTEX_NAME = "DATABUFFER_MUTEX";

}  // namespace

TTestForm::TTestForm(TComponent* Owner) : TForm(Owner)
{
    CreateControls();

    // Created owned by this thread and released at once, so that it is free
    // when the receive thread first tries it.
    SECURITY_ATTRIBUTES mutexAttributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    FMutex = CreateMutexA(&mutexAttributes, TRUE, BUFFER_MUTEX_NAME);
    ReleaseMutex(FMutex);

    // The application object owns the port object and destroys it before
    // this form at exit.
    FCom = new TCOM(Application);
    FReceiver = new TReceiveThr(this, FCom, FMutex);
    FIni = new TIniFile(SETTINGS_FILE);

    // A stored text that matches no item leaves the box without a selection;
    // selecting runs no change handler.
    BoxCOM->SetItemIndex(BoxCOM->Items()->IndexOf(FIni->ReadString("PORT", "COM", "COM2")));
    BoxRate->SetItemIndex(BoxRate->Items()->IndexOf(FIni->ReadString("PORT", "BaudRate", "57600")));

    // A stored "Stream" checks its button, which runs OnProtocolSelect and
    // starts the receive thread; a text of no item leaves no button checked
    // and the viewer working On Demand.
    const int protocol = ProtocolSelectRG->Items()->IndexOf(FIni->ReadString("PROTOCOL", "Type", "On Demand"));
    FOnDemand = protocol != 0;
    ProtocolSelectRG->SetItemIndex(protocol);
}

TTestForm::~TTestForm()
{
    // The window goes at exit: a log still open reaches its file now, and a
    // termination signal no longer has a window to stop.
    LogFile.Close();
    OnTerminationSignal(nullptr);
    // Joined before its buffers, this form and the mutex go.
    delete FReceiver;
    delete FIni;
    CloseHandle(FMutex);
}

void TTestForm::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/)
{
    // A failed write raises "Unable to write to ./viewer.ini", which abandons
    // the close; the next close writes again from the first key.
    FIni->WriteString("PORT", "COM", BoxCOM->Text());
    FIni->WriteString("PORT", "BaudRate", BoxRate->Text());
    FIni->WriteString("PROTOCOL", "Type", ProtocolSelectRG->Items()->Strings(FOnDemand ? 1 : 0));

    // A running receive thread loses its port and is asked to end; it is
    // joined at exit, before the port object and this form are destroyed.
    // A suspended one is left as it is.
    if (FReceiver && !FReceiver->Suspended()) {
        FCom->Close();
        FReceiver->Terminate();
    }
}

void StopOnTerminationSignal(TTestForm& form)
{
    OnTerminationSignal([&form] {
        form.BtnStopClick(form.BtnStop);
        Application->Terminate();
    });
}
