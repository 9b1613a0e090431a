#include "tracker/Decode.h"
#include "tests/support/Packer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a wire packet as the window does: start mark cleared, length from
// the low 7 bits of the start byte. The output starts filled with 0xEE so
// that bytes left alone can be seen.
std::array<std::uint8_t, PACKET_BUFFER_SIZE> DecodeWire(Bytes wire, int length)
{
    wire.resize(PACKET_BUFFER_SIZE, 0);
    wire[0] &= 0x7F;
    std::array<std::uint8_t, PACKET_BUFFER_SIZE> out;
    out.fill(0xEE);
    EXPECT_EQ(DecodePacket(wire.data(), out.data(), length), length);
    return out;
}

TEST(DecodePacket, WorkedGazeSample)
{
    const auto out = DecodeWire({0x80, 0x12, 0x34, 0x56, 0x78, 0x1A, 0x2B, 0x60, 0x3C, 0x01}, NORMAL_LENGTH);
    const Bytes expected{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xAB, 0xBC};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), expected);
    EXPECT_EQ(out[8], 0xEE) << "only the decoded length is written";
}

struct LengthCase {
    int length;
    Bytes wire;      // raw packet, start mark already cleared
    Bytes expected;  // decoded record
};

class DecodeCases : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DecodeCases, HighBitBytesStandWhereTheLengthSays)
{
    const LengthCase& c = GetParam();
    Bytes raw = c.wire;
    raw.resize(PACKET_BUFFER_SIZE, 0x55);  // bytes beyond the wire length must not matter
    std::array<std::uint8_t, PACKET_BUFFER_SIZE> out;
    out.fill(0xEE);
    DecodePacket(raw.data(), out.data(), c.length);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.length), c.expected);
    for (int i = c.length; i < PACKET_BUFFER_SIZE; ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, DecodeCases,
                         ::testing::Values(
                             // Target point: 7 data bytes, high bits at raw 7 (7F sets every byte's bit 7).
                             LengthCase{7, {1, 2, 3, 4, 5, 6, 7, 0x7F}, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}},
                             // 00 leaves the group's bytes as they came.
                             LengthCase{7, {1, 2, 3, 4, 5, 6, 7, 0x00}, {1, 2, 3, 4, 5, 6, 7}},
                             // Gaze sample: high bits at raw 7 and raw 9.
                             LengthCase{8, {0, 1, 2, 3, 4, 5, 6, 0x40, 7, 0x01}, {0, 1, 2, 3, 4, 5, 0x86, 0x87}},
                             // Uncalibrated: high bits at raw 7, 15 and 20; only bits 0-3 of the last count.
                             LengthCase{18,
                                        {2, 1, 1, 1, 1, 1, 1, 0x02, 9, 9, 9, 9, 9, 9, 9, 0x00, 4, 4, 4, 4, 0x78},
                                        {2, 0x81, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 4, 4, 4, 0x84}},
                             // A raw byte with bit 7 set keeps it although its high bit is clear.
                             LengthCase{7, {0, 0x90, 3, 4, 5, 6, 7, 0x00}, {0, 0x90, 3, 4, 5, 6, 7}},
                             // Bit 0 of the first high-bits byte turns type 0, 1, 2 into 128, 129, 130.
                             LengthCase{8, {0, 1, 2, 3, 4, 5, 6, 0x01, 7, 0x00}, {0x80, 1, 2, 3, 4, 5, 6, 7}},
                             LengthCase{7, {1, 1, 2, 3, 4, 5, 6, 0x01}, {0x81, 1, 2, 3, 4, 5, 6}},
                             LengthCase{18,
                                        {2, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0x00},
                                        {0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));

TEST(DecodedLength, KnownTypesAndEverythingElse)
{
    EXPECT_EQ(DecodedLength(0), 8);
    EXPECT_EQ(DecodedLength(1), 7);
    EXPECT_EQ(DecodedLength(2), 18);
    for (int t = 3; t < 256; ++t) EXPECT_EQ(DecodedLength(static_cast<std::uint8_t>(t)), 0) << t;
    EXPECT_EQ(WireLength(7), 8);
    EXPECT_EQ(WireLength(8), 10);
    EXPECT_EQ(WireLength(18), 21);
}

TEST(DecodePacket, RandomRecordsSurviveThePackerForEveryType)
{
    std::mt19937 rng(7300);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::uint8_t type : {ptNormal, ptTargetPoint, ptUncalibrated}) {
        const int length = DecodedLength(type);
        for (int round = 0; round < 500; ++round) {
            Bytes record(static_cast<std::size_t>(length));
            record[0] = type;
            for (int i = 1; i < length; ++i) record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(byte(rng));
            const Bytes wire = testsupport::PackStreamPacket(record);
            ASSERT_EQ(static_cast<int>(wire.size()), WireLength(length));
            EXPECT_EQ(wire[0], 0x80 | type);
            for (std::size_t i = 1; i < wire.size(); ++i)
                ASSERT_EQ(wire[i] & 0x80, 0) << "only the first byte is marked";
            const auto out = DecodeWire(wire, DecodedLength(wire[0] & 0x7F));
            ASSERT_EQ(Bytes(out.begin(), out.begin() + length), record);
        }
    }
}

}  // namespace
