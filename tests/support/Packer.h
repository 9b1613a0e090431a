// The tracker's side of the wire form: packs a decoded record into the bytes
// a tracker streams (7 data bits a byte, a high-bits byte after every group
// of 7, the first byte carrying the start mark).
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

std::vector<std::uint8_t> PackStreamPacket(const std::vector<std::uint8_t>& record);

} // namespace testsupport
