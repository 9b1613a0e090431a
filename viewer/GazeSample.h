// The eye position of the last gaze sample, in whole percent of the video
// frame, and the count that decides the sample list's next row.
// Process-wide, window's thread only.
#pragma once

extern int EyePosX;
extern int EyePosY;
extern int SampleCount;

// Puts the three back to 0 (a fresh start).
void ResetGazeCounters();
