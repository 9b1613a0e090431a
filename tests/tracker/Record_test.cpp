// The fields of decoded records: big-endian unsigned words, unsigned bytes,
// and the uncalibrated sample's signed raw differences.
#include "tracker/Record.h"
#include "tests/support/Packer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RecordFields, GazeSampleAsTheTrackerPackedIt)
{
    // Each sample is written as {pupil, plane, x, y}, in the order the four accessors below are
    // checked; the last two samples hold the all-ones and all-zero ends of each field's range.
    const testsupport::GazeSample samples[] = {
        {1234, 3, 130, 120},
        {65535, 255, 65535, 65535},
        {0x8001, 0x80, 0x0180, 0x7FFF},  // high bits set in either byte of a word
        {0, 0, 0, 0},
    };
    for (const auto& s : samples) {
        // GazeRecord packs the sample into a record that starts with the type byte, so RecordType
        // reads ptNormal from byte 0.
        const Bytes record = testsupport::GazeRecord(s);
        const TGazeSampleRecord sample(record.data());
        EXPECT_EQ(RecordType(record.data()), ptNormal);
        EXPECT_EQ(sample.PupilDiameter(), s.pupil);
        EXPECT_EQ(sample.ScenePlane(), s.plane);
        EXPECT_EQ(sample.Horizontal(), s.x);
        EXPECT_EQ(sample.Vertical(), s.y);
    }
}

TEST(RecordFields, TargetPointWords)
{
    // Type byte 1 is a target point, then three big-endian words: 0x000A = 10, 0x012C = 1*256+44 =
    // 300 and 0xFFFF = 65535.
    const Bytes record = {1, 0, 10, 1, 44, 255, 255};
    const TTargetPointRecord point(record.data());
    EXPECT_EQ(RecordType(record.data()), ptTargetPoint);
    EXPECT_EQ(point.Position(), 10);
    EXPECT_EQ(point.Horizontal(), 300);
    EXPECT_EQ(point.Vertical(), 65535);
}

// Layout traced from the first case: type 2, pupil word 4*256+210 = 1234, plane byte 3, words 130
// and 120, then two word pairs (1,3) and (3,1) giving 1-3 = -2 and 3-1 = 2, and the extra word
// 0x00AB.
TEST(RecordFields, UncalibratedRawPositionsAreSignedDifferences)
{
    const struct {
        Bytes record;
        // The raw differences run from -65535 to 65535, as the second case shows with 65535-0 and
        // 0-65535, so they need a wider type than a 16-bit word.
        int pupil, plane, horizontal, vertical, rawHorizontal, rawVertical, extra;
    } cases[] = {
        {{2, 4, 210, 3, 0, 130, 0, 120, 0, 1, 0, 3, 0, 3, 0, 1, 0, 171}, 1234, 3, 130, 120, -2, 2, 0xAB},
        {{2, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 18, 52}, 0, 0, 0, 0, 65535, -65535, 0x1234},
        {{2, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255},
         65535,
         255,
         65535,
         65535,
         0,
         0,
         0xFFFF},
    };
    for (const auto& c : cases) {
        const TUncalibratedRecord sample(c.record.data());
        EXPECT_EQ(RecordType(c.record.data()), ptUncalibrated);
        EXPECT_EQ(sample.PupilDiameter(), c.pupil);
        EXPECT_EQ(sample.ScenePlane(), c.plane);
        EXPECT_EQ(sample.Horizontal(), c.horizontal);
        EXPECT_EQ(sample.Vertical(), c.vertical);
        EXPECT_EQ(sample.RawHorizontal(), c.rawHorizontal);
        EXPECT_EQ(sample.RawVertical(), c.rawVertical);
        EXPECT_EQ(sample.ExtraData(), c.extra);
    }
}

}  // namespace
