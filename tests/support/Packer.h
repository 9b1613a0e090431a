// The tracker's side of the wire form: packs a decoded record into the bytes
// a tracker streams (7 data bits a byte, a high-bits byte after every group
// of 7, the first byte carrying the start mark). Also the records the
// tracker sends, and numbered ones whose values tell a test which sample it
// sees, so order and loss can be checked.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

std::vector<std::uint8_t> PackStreamPacket(const std::vector<std::uint8_t>& record);

struct GazeSample {
    std::uint16_t pupil = 0;
    std::uint8_t plane = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// The 8-byte decoded record (what an on-demand reply holds), words
// big-endian, and its stream form.
std::vector<std::uint8_t> GazeRecord(const GazeSample& sample);
std::vector<std::uint8_t> GazePacket(const GazeSample& sample);

// Sample n carries n (modulo 2^24) in its pupil diameter (low 16 bits) and
// scene plane (high 8 bits); its positions, n mod 262 and n mod 242, lie in
// the scene, so the viewer shows and logs them unclamped.
GazeSample NumberedGaze(std::uint32_t n);
std::uint32_t GazeNumber(const GazeSample& sample);

// Decoded records of the other two kinds whose leading word carries n
// (modulo 2^16) and whose other fields follow from it.
std::vector<std::uint8_t> NumberedTargetRecord(std::uint32_t n);
std::vector<std::uint8_t> NumberedUncalibratedRecord(std::uint32_t n);

}  // namespace testsupport
