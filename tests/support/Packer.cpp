/*
 * Assembles decoded records and packs them into wire bytes. Each record is a kind byte (0, 1 or 2)
 * followed by big-endian words and single bytes. The numbered builders derive every field from one
 * index, so a test can tell samples apart.
 */
#include "tests/support/Packer.h"

#include <algorithm>

namespace testsupport {

namespace {

// Keeps the low 16 bits, high byte first: 0x1234 gives 0x12, 0x34.
void PushWord(std::vector<std::uint8_t>& record, unsigned word)
{
    record.push_back(static_cast<std::uint8_t>(word >> 8 & 0xFF));
    record.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> PackStreamPacket(const std::vector<std::uint8_t>& record)
{
    std::vector<std::uint8_t> wire;
    for (std::size_t start = 0; start < record.size(); start += 7) {
        const std::size_t end = std::min(start + 7, record.size());
        std::uint8_t highBits = 0;
        for (std::size_t i = start; i < end; ++i) {
            wire.push_back(record[i] & 0x7F);
            // Bit i of the group's trailing byte holds bit 7 of the group's i-th byte. For
            // example, record {0x00, 0x81} packs to 0x00, 0x01, 0x02.
            if (record[i] & 0x80) highBits |= static_cast<std::uint8_t>(1u << (i - start));
        }
        wire.push_back(highBits);
    }
    // Only the first byte gets bit 7, because data bytes are masked to 7 bits and a high-bits byte
    // uses bits 0 to 6 only. The example above thus ends as 0x80, 0x01, 0x02, and an empty record
    // gives no bytes.
    if (!wire.empty()) wire[0] |= 0x80;
    return wire;
}

std::vector<std::uint8_t> GazeRecord(const GazeSample& sample)
{
    std::vector<std::uint8_t> record{0};
    PushWord(record, sample.pupil);
    record.push_back(sample.plane);
    PushWord(record, sample.x);
    PushWord(record, sample.y);
    return record;
}

std::vector<std::uint8_t> GazePacket(const GazeSample& sample)
{
    return PackStreamPacket(GazeRecord(sample));
}

GazeSample NumberedGaze(std::uint32_t n)
{
    return {static_cast<std::uint16_t>(n & 0xFFFF), static_cast<std::uint8_t>(n >> 16 & 0xFF),
            static_cast<std::uint16_t>(n % 262), static_cast<std::uint16_t>(n % 242)};
}

std::uint32_t GazeNumber(const GazeSample& sample)
{
    return static_cast<std::uint32_t>(sample.plane) << 16 | sample.pupil;
}

std::vector<std::uint8_t> NumberedTargetRecord(std::uint32_t n)
{
    std::vector<std::uint8_t> record{1};
    PushWord(record, n & 0xFFFF);
    PushWord(record, n % 262);
    PushWord(record, n % 242);
    return record;
}

std::vector<std::uint8_t> NumberedUncalibratedRecord(std::uint32_t n)
{
    std::vector<std::uint8_t> record{2};
    PushWord(record, n & 0xFFFF);
    record.push_back(static_cast<std::uint8_t>(n % 7));
    PushWord(record, n % 262);
    PushWord(record, n % 242);
    for (unsigned raw : {n % 1000, n % 900, n % 800, n % 700, n & 0xFFFF}) PushWord(record, raw);
    return record;
}

}  // namespace testsupport
