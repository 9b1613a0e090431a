// A gaze sample's own steps, after the display has shown its kind: the
// calibration state, the eye position in percent, the sample list, the log
// line and the forwarding record.
#include "viewer/GazeSample.h"

#include "tracker/Record.h"
#include "viewer/Calibration.h"
#include "viewer/SampleLog.h"
#include "viewer/Viewer.h"

#include <algorithm>

int EyePosX = 0;
int EyePosY = 0;
int SampleCount = 0;

void ResetGazeCounters()
{
    EyePosX = EyePosY = SampleCount = 0;
}

namespace {

// Every this many gaze samples one becomes a row of the sample list ...
constexpr int SAMPLES_PER_ROW = 10;
// ... which keeps this many, newest last.
constexpr int SAMPLE_ROWS = 18;

// The offset of `position` from the frame's corner, limited to 0 and the
// frame's size as read before a size of 0 is replaced.
int Offset(int position, const AnsiString& corner, int size)
{
    int offset = std::max(position - StrToInt(corner), 0);
    if (size < offset) offset = size;
    return offset;
}

// A size of 0 becomes "1" in the calibration state (the frame-size labels
// keep showing 0) so that nothing divides by zero.
int Divisor(AnsiString& size)
{
    const int value = StrToInt(size);
    if (value != 0) return value;
    size = IntToStr(1);
    return 1;
}

// Whole percent, rounded toward zero. Integer division gives exactly what a
// floating-point quotient truncated would: offsets and sizes are at most 261
// in magnitude, so a quotient that is not whole lies at least 1/261 away
// from the next whole number, far beyond any rounding error. The result is
// 0 to 100 (100 for a negative size: the offset is then the size itself).
int Percent(int offset, int size)
{
    return offset * 100 / size;
}

}  // namespace

void TTestForm::ShowGazeSample()
{
    // The words are unsigned, so only the upper limits can take effect.
    const TGazeSampleRecord sample(FPacket);
    const int horz = std::clamp(sample.Horizontal(), 0, SCENE_WIDTH);
    const int vert = std::clamp(sample.Vertical(), 0, SCENE_HEIGHT);
    PupilDiameter = IntToStr(sample.PupilDiameter());
    ScenePlane = IntToStr(sample.ScenePlane());
    HorzPosition = IntToStr(horz);
    VertPosition = IntToStr(vert);

    const int x = Offset(horz, TopLeftX, StrToInt(FrameWidth));
    const int y = Offset(vert, TopLeftY, StrToInt(FrameHeight));
    const int width = Divisor(FrameWidth);
    const int height = Divisor(FrameHeight);
    EyePosX = Percent(x, width);
    EyePosY = Percent(y, height);
    Label17->SetCaption(IntToStr(EyePosX));
    Label19->SetCaption(IntToStr(EyePosY));

    if (++SampleCount == SAMPLES_PER_ROW) {
        TListItems* rows = ListView1->Items();
        TListItem* row = rows->Add();
        if (rows->Count() > SAMPLE_ROWS) rows->Delete(0);
        row->SetCaption(PupilDiameter);
        row->SubItems()->Add(ScenePlane);
        row->SubItems()->Add(HorzPosition);
        row->SubItems()->Add(VertPosition);
        SampleCount = 0;
    }

    LogFile.WriteLine(PupilDiameter, ScenePlane, HorzPosition, VertPosition);

    ForwardEyePosition();
}
