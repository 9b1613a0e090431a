#include "viewer/Calibration.h"

#include "viewer/Viewer.h"

AnsiString PupilDiameter = "0";
AnsiString ScenePlane = "0";
AnsiString HorzPosition = "0";
AnsiString VertPosition = "0";
AnsiString TopLeftX = "0";
AnsiString TopLeftY = "0";
AnsiString BottomRightX = "0";
AnsiString BottomRightY = "0";
AnsiString FrameWidth = IntToStr(SCENE_WIDTH);
AnsiString FrameHeight = IntToStr(SCENE_HEIGHT);

void ResetCalibrationState()
{
    PupilDiameter = ScenePlane = HorzPosition = VertPosition = "0";
    TopLeftX = TopLeftY = BottomRightX = BottomRightY = "0";
    FrameWidth = IntToStr(SCENE_WIDTH);
    FrameHeight = IntToStr(SCENE_HEIGHT);
}

// "Get Top Left": the current gaze position becomes the frame's top-left
// corner; it counts from the next gaze sample on.
void TTestForm::Button5Click(TObject* /*Sender*/)
{
    TopLeftX = HorzPosition;
    TopLeftY = VertPosition;
    Label10->SetCaption(TopLeftX + ", " + TopLeftY);
}

// "Get Buttom Right ": the current gaze position becomes the frame's
// bottom-right corner; it counts only through "Activate".
void TTestForm::Button6Click(TObject* /*Sender*/)
{
    BottomRightX = HorzPosition;
    BottomRightY = VertPosition;
    Label11->SetCaption(BottomRightX + ", " + BottomRightY);
}

// "Activate": the frame's size from the two corners. No size is checked:
// zero and negative sizes are the display's to handle.
void TTestForm::Button7Click(TObject* /*Sender*/)
{
    FrameWidth = IntToStr(StrToInt(BottomRightX) - StrToInt(TopLeftX));
    Label14->SetCaption(FrameWidth);
    FrameHeight = IntToStr(StrToInt(BottomRightY) - StrToInt(TopLeftY));
    Label15->SetCaption(FrameHeight);
}
