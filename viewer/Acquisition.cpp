// Acquisition control: "Single", "Continuous" with its request loop, "Stop"
// and "Clear".
#include "viewer/Viewer.h"

void TTestForm::BtnSingleClick(TObject* /*Sender*/) {}

void TTestForm::BtnStartClick(TObject* /*Sender*/) {}

void TTestForm::BtnStopClick(TObject* /*Sender*/) {}

void TTestForm::ClearBTNClick(TObject* /*Sender*/) {}
