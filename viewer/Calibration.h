// Calibration state: the last gaze sample shown and where the video frame
// lies in the scene. Process-wide decimal texts, read and written on the
// window's thread only; every start begins from the initial values.
#pragma once

#include "vcl/SysUtils.h"

// The four values of the last gaze sample (positions as clamped to the scene).
extern AnsiString PupilDiameter;
extern AnsiString ScenePlane;
extern AnsiString HorzPosition;
extern AnsiString VertPosition;
// The frame's corners in scene units.
extern AnsiString TopLeftX;
extern AnsiString TopLeftY;
extern AnsiString BottomRightX;
extern AnsiString BottomRightY;
// The frame's size; the whole scene, 261 by 241, until "Activate".
extern AnsiString FrameWidth;
extern AnsiString FrameHeight;

// Puts the ten values back to their initial values (a fresh start).
void ResetCalibrationState();
