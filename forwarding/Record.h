// The record sent to the server for every gaze sample: the two eye-position
// percentages as text, a zero byte, and zeros up to the fixed size. The
// connection carries nothing else, so a server cuts the stream every
// NET_RECORD_SIZE bytes.
#pragma once

#include <cstddef>

inline constexpr std::size_t NET_RECORD_SIZE = 256;

// Writes "%d  %d\n" of x and y and its zero byte from the record's start and
// zeros the bytes after it, so no digits of an older, longer text remain.
// Returns the text's length (without the zero byte).
int WriteNetRecord(char (&record)[NET_RECORD_SIZE], int x, int y);
