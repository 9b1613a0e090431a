// Calibration state: the last gaze sample shown and where the video frame
// lies in the scene. Process-wide decimal texts, read and written on the
// window's thread only; every start begins from the initial values.
#pragma once

#include "vcl/SysUtils.h"

// The scene, the space of the tracker's gaze positions, in scene units. The
// video frame is the whole scene until the operator activates a frame.
inline constexpr int SCENE_WIDTH = 261;
inline constexpr int SCENE_HEIGHT = 241;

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
// The frame's size; the whole scene until "Activate".
extern AnsiString FrameWidth;
extern AnsiString FrameHeight;

// Puts the ten values back to their initial values (a fresh start).
void ResetCalibrationState();
