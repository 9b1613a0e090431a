// The network group: connect to the server, switch transfer on and off,
// disconnect, and the network status list.
#include "viewer/Viewer.h"

void TTestForm::AddNetStatus(const AnsiString& /*Text*/) {}

void TTestForm::Button1Click(TObject* /*Sender*/) {}

void TTestForm::Button2Click(TObject* /*Sender*/) {}

void TTestForm::Button3Click(TObject* /*Sender*/) {}

void TTestForm::Button4Click(TObject* /*Sender*/) {}

void TTestForm::ForwardEyePosition() {}
