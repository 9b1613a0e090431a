// Gaze samples as the display finishes them: stored and clamped values, the
// eye position in the calibrated frame, the sample list and the log line.
#include "tests/viewer/ViewerFixture.h"

#include <string>
#include <vector>

namespace {

using Texts = std::vector<AnsiString>;

struct Sample {
    int pupil, plane, x, y;
};

// Where the operator put the frame before the samples: corners taken from
// gaze positions with "Get Top Left" / "Get Buttom Right ", then "Activate".
struct Frame {
    bool topLeft = false;
    int left = 0, top = 0;
    bool bottomRight = false;
    int right = 0, bottom = 0;
    bool activate = false;
};

struct GazeCase {
    const char* name;
    Frame frame;
    std::vector<Sample> samples;
    Texts stored;     // PupilDiameter, ScenePlane, HorzPosition, VertPosition
    int eyeX, eyeY;   // Label17, Label19 and EyePosX, EyePosY
    Texts frameSize;  // FrameWidth, FrameHeight, Label14, Label15 afterwards
    int rows;         // ListView1
    Texts firstRow, lastRow;
};

void PrintTo(const GazeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Samples 1..n: pupil n, plane 3, position (100, 100) but (300, 300) for
// every tenth, so the rows show clamped values.
std::vector<Sample> Numbered(int n)
{
    std::vector<Sample> samples;
    for (int i = 1; i <= n; ++i) samples.push_back(i % 10 ? Sample{i, 3, 100, 100} : Sample{i, 3, 300, 300});
    return samples;
}

const Frame DEFAULT_FRAME;
// Top left (100, 50), bottom right (200, 150), activated: 100 by 100.
const Frame SQUARE{true, 100, 50, true, 200, 150, true};

// One case a row, as the table reads.
// clang-format off
const GazeCase GAZE_CASES[] = {
    {"CentreOfTheDefaultFrame", DEFAULT_FRAME, {{1234, 3, 130, 120}}, {"1234", "3", "130", "120"}, 49, 49,
     {"261", "241", "261", "241"}, 0, {}, {}},
    {"PositionsClampedToTheScene", DEFAULT_FRAME, {{65535, 255, 300, 65535}}, {"65535", "255", "261", "241"}, 100,
     100, {"261", "241", "261", "241"}, 0, {}, {}},
    {"SceneCorner", DEFAULT_FRAME, {{0, 0, 0, 0}}, {"0", "0", "0", "0"}, 0, 0, {"261", "241", "261", "241"}, 0, {},
     {}},
    {"LeftOfAndAboveTheFrame", SQUARE, {{7, 1, 50, 20}}, {"7", "1", "50", "20"}, 0, 0,
     {"100", "100", "100", "100"}, 0, {}, {}},
    {"BeyondTheFrame", SQUARE, {{7, 1, 250, 200}}, {"7", "1", "250", "200"}, 100, 100,
     {"100", "100", "100", "100"}, 0, {}, {}},
    {"InsideTheFrameRoundsTowardZero", SQUARE, {{7, 1, 133, 127}}, {"7", "1", "133", "127"}, 33, 77,
     {"100", "100", "100", "100"}, 0, {}, {}},
    // Both corners at one place: sizes 0 become "1" for the division, the
    // labels keep showing 0.
    {"ZeroSizeBecomesOne", {true, 100, 100, true, 100, 100, true}, {{7, 1, 150, 150}}, {"7", "1", "150", "150"}, 0,
     0, {"1", "1", "0", "0"}, 0, {}, {}},
    // Top left (100, 50) activated with the bottom right still (0, 0).
    {"NegativeSizeGivesFullPercent", {true, 100, 50, false, 0, 0, true}, {{7, 1, 10, 10}}, {"7", "1", "10", "10"},
     100, 100, {"-100", "-50", "-100", "-50"}, 0, {}, {}},
    // A new corner counts at once, with the previous size: 100/261, 100/241.
    {"TopLeftWithoutActivate", {true, 100, 100, false, 0, 0, false}, {{7, 1, 200, 200}}, {"7", "1", "200", "200"},
     38, 41, {"261", "241", "261", "241"}, 0, {}, {}},
    {"NineSamplesAddNoRow", DEFAULT_FRAME, Numbered(9), {"9", "3", "100", "100"}, 38, 41,
     {"261", "241", "261", "241"}, 0, {}, {}},
    {"TenthSampleIsARowClamped", DEFAULT_FRAME, Numbered(10), {"10", "3", "261", "241"}, 100, 100,
     {"261", "241", "261", "241"}, 1, {"10", "3", "261", "241"}, {"10", "3", "261", "241"}},
    {"OnlyTheNewest18RowsStay", DEFAULT_FRAME, Numbered(190), {"190", "3", "261", "241"}, 100, 100,
     {"261", "241", "261", "241"}, 18, {"20", "3", "261", "241"}, {"190", "3", "261", "241"}},
};
// clang-format on

class GazeSamples : public ViewerTest, public ::testing::WithParamInterface<GazeCase> {
protected:
    Texts Row(int index)
    {
        TListItem* item = Form->ListView1->Items()->Item(index);
        Texts texts{item->Caption()};
        for (int i = 0; i < item->SubItems()->Count(); ++i) texts.push_back(item->SubItems()->Strings(i));
        return texts;
    }
};

TEST_P(GazeSamples, AreStoredClampedMeasuredListedAndLogged)
{
    const GazeCase& c = GetParam();
    TTestForm* form = Start();
    const Frame& f = c.frame;
    if (f.topLeft) {
        HorzPosition = IntToStr(f.left);
        VertPosition = IntToStr(f.top);
        form->Button5->Click();
    }
    if (f.bottomRight) {
        HorzPosition = IntToStr(f.right);
        VertPosition = IntToStr(f.bottom);
        form->Button6->Click();
    }
    if (f.activate) form->Button7->Click();

    // "Continuous" in Stream mode opens the log and returns at once.
    form->ProtocolSelectRG->SetItemIndex(0);
    form->BtnStart->Click();
    std::string expectedLog;
    for (const Sample& s : c.samples) {
        const std::uint8_t packet[] = {0,
                                       static_cast<std::uint8_t>(s.pupil >> 8),
                                       static_cast<std::uint8_t>(s.pupil),
                                       static_cast<std::uint8_t>(s.plane),
                                       static_cast<std::uint8_t>(s.x >> 8),
                                       static_cast<std::uint8_t>(s.x),
                                       static_cast<std::uint8_t>(s.y >> 8),
                                       static_cast<std::uint8_t>(s.y)};
        std::copy(std::begin(packet), std::end(packet), form->FPacket);
        form->FPacketLength = 8;
        form->ShowPacket();
        expectedLog += PupilDiameter + "  " + ScenePlane + "  " + HorzPosition + "  " + VertPosition + "\r\n";
    }
    form->BtnStop->Click();

    EXPECT_EQ((Texts{PupilDiameter, ScenePlane, HorzPosition, VertPosition}), c.stored);
    EXPECT_EQ(EyePosX, c.eyeX);
    EXPECT_EQ(EyePosY, c.eyeY);
    EXPECT_EQ(form->Label17->Caption(), IntToStr(c.eyeX));
    EXPECT_EQ(form->Label19->Caption(), IntToStr(c.eyeY));
    EXPECT_EQ((Texts{FrameWidth, FrameHeight, form->Label14->Caption(), form->Label15->Caption()}), c.frameSize);
    ASSERT_EQ(form->ListView1->Items()->Count(), c.rows);
    if (c.rows > 0) {
        EXPECT_EQ(Row(0), c.firstRow);
        EXPECT_EQ(Row(c.rows - 1), c.lastRow);
    }
    const std::string lastLine = c.stored[0] + "  " + c.stored[1] + "  " + c.stored[2] + "  " + c.stored[3] + "\r\n";
    EXPECT_EQ(ReadFile("data.out"), expectedLog);
    EXPECT_TRUE(expectedLog.ends_with(lastLine));
}

INSTANTIATE_TEST_SUITE_P(Table, GazeSamples, ::testing::ValuesIn(GAZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
