#include "tests/support/Packer.h"

#include <algorithm>

namespace testsupport {

std::vector<std::uint8_t> PackStreamPacket(const std::vector<std::uint8_t>& record)
{
    std::vector<std::uint8_t> wire;
    for (std::size_t start = 0; start < record.size(); start += 7) {
        const std::size_t end = std::min(start + 7, record.size());
        std::uint8_t highBits = 0;
        for (std::size_t i = start; i < end; ++i) {
            wire.push_back(record[i] & 0x7F);
            if (record[i] & 0x80) highBits |= static_cast<std::uint8_t>(1u << (i - start));
        }
        wire.push_back(highBits);
    }
    if (!wire.empty()) wire[0] |= 0x80;
    return wire;
}

} // namespace testsupport
