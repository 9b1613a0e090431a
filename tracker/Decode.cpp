/*
 * Restores each group's bit 7s from the high-bits byte after it, writing up to seven decoded bytes
 * per group.
 */
#include "tracker/Decode.h"

int DecodePacket(const std::uint8_t* raw, std::uint8_t* decoded, int length)
{
    const int groups = (length - 1) / 7 + 1;
    int written = 0;
    for (int g = 0; g < groups; ++g) {
        const bool last = g == groups - 1;
        // Length 8 gives two groups: 7 bytes, then 8 % 7 = 1.
        const int size = last && length % 7 != 0 ? length % 7 : 7;
        const std::uint8_t highBits = raw[size];
        for (int j = 0; j < size; ++j) {
            const auto high = static_cast<std::uint8_t>((highBits << (7 - j)) & 0x80);
            decoded[written++] = static_cast<std::uint8_t>(raw[j] | high);
        }
        raw += size + 1;
    }
    return written;
}
