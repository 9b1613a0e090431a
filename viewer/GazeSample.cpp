// A gaze sample's own steps, after the display has shown its kind: the
// calibration state, the eye position in percent, the sample list, the log
// line and the forwarding record.
#include "viewer/GazeSample.h"

#include "viewer/Viewer.h"

int EyePosX = 0;
int EyePosY = 0;
int SampleCount = 0;

void TTestForm::ShowGazeSample()
{
    ForwardEyePosition();
}
