// What "Connect" makes of the address and port boxes: fixed-size copies and
// the port number as the C runtime's decimal conversion reads it.
#pragma once

#include "vcl/SysUtils.h"

#include <cstdint>

// A copy holds at most this many characters and its zero byte.
inline constexpr int CONNECT_TEXT_MAX = 255;
using ConnectText = char[CONNECT_TEXT_MAX + 1];

// Copies the text up to its first zero byte, cut to its first
// CONNECT_TEXT_MAX characters, and ends the copy with a zero byte.
void CopyConnectText(ConnectText& copy, const AnsiString& text);

// The C runtime's decimal conversion (atoi): leading white space, an optional
// sign, decimal digits up to the first other character; 0 without a digit.
// There is no overflow check: the value wraps as 32-bit arithmetic does.
int DecimalValue(const char* text);

// The port a number stands for: its low 16 bits, no range check (-1 is
// 65535, 65537 is 1).
inline std::uint16_t PortOf(int number)
{
    return static_cast<std::uint16_t>(number);
}
