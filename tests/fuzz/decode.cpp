// DecodePacket at any length: the first input byte picks the decoded length
// (1 to 256), the rest are the raw bytes. The raw bytes lie in a heap block of
// exactly the wire length, so a read past it is caught; the decoded bytes go
// between two guard regions that must stay untouched. Each decoded byte must
// be its raw byte with bit 7 taken from its group's high-bits byte.
#include "tracker/Decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int length = data[0] + 1;
    const auto wire = static_cast<std::size_t>(WireLength(length));
    if (size - 1 < wire) return 0;

    const auto raw = std::make_unique<std::uint8_t[]>(wire);
    std::memcpy(raw.get(), data + 1, wire);

    constexpr std::size_t guard = 64;
    constexpr std::uint8_t pattern = 0xA5;
    const auto out = std::make_unique<std::uint8_t[]>(guard + static_cast<std::size_t>(length) + guard);
    std::memset(out.get(), pattern, guard + static_cast<std::size_t>(length) + guard);
    std::uint8_t* decoded = out.get() + guard;

    if (DecodePacket(raw.get(), decoded, length) != length) std::abort();
    for (std::size_t i = 0; i < guard; ++i) {
        if (out[i] != pattern || decoded[length + static_cast<int>(i)] != pattern) std::abort();
    }
    for (int i = 0; i < length; ++i) {
        const int group = i / 7;
        const int j = i % 7;
        const int groupSize = group == (length - 1) / 7 && length % 7 != 0 ? length % 7 : 7;
        const std::uint8_t highBits = raw[static_cast<std::size_t>(group * 8 + groupSize)];
        const auto expected =
            static_cast<std::uint8_t>(raw[static_cast<std::size_t>(group * 8 + j)] | (((highBits >> j) & 1) << 7));
        if (decoded[i] != expected) std::abort();
    }
    return 0;
}
