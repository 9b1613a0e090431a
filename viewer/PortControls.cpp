// The port controls: the port box, the rate box and the port's "Connect".
#include "viewer/Viewer.h"

void TTestForm::BoxCOMChange(TObject* /*Sender*/) {}

void TTestForm::BoxRateChange(TObject* /*Sender*/) {}

void TTestForm::BtnConnClick(TObject* /*Sender*/) {}
