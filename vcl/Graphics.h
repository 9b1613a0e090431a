// Colours and fonts as the window code names them.
#pragma once

#include "vcl/SysUtils.h"

#include <cstdint>

// A fixed colour is 0xRRGGBB. The system colours (negative) follow the
// desktop's palette, so the window looks native wherever it runs.
enum TColor : std::int32_t {
    clBlack = 0x000000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clWhite = 0xFFFFFF,
    clBtnFace = -1,  // the face of buttons and dialogs
    clWindow = -2,   // the background of edit fields and lists
    clWindowText = -3,
    clHighlight = -4,
    clHighlightText = -5,
};

// A font by its designed name; the name is matched to the closest sans font
// the machine has when it is not installed.
struct TFontSpec {
    AnsiString Name = "MS Sans Serif";
    int Height = 11;  // character height in pixels
    bool Bold = false;

    bool operator==(const TFontSpec&) const = default;
};
