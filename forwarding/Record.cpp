#include "forwarding/Record.h"

#include <cstdio>
#include <cstring>

int WriteNetRecord(char (&record)[NET_RECORD_SIZE], int x, int y)
{
    // Two 11-character numbers and three separators fit many times over, so
    // the text is never cut.
    const int length = std::snprintf(record, NET_RECORD_SIZE, "%d  %d\n", x, y);
    std::memset(record + length + 1, 0, NET_RECORD_SIZE - static_cast<std::size_t>(length) - 1);
    return length;
}
