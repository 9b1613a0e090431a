#include "tests/viewer/ViewerFixture.h"

#include <vector>

namespace {

// One operator step: a gaze sample at (x, y) as the display leaves it in the
// calibration state, or a click on one of the three buttons.
struct Step {
    enum Kind { Gaze, TopLeft, BottomRight, Activate } kind;
    int x = 0;
    int y = 0;
};

struct CalibrationCase {
    const char* name;
    std::vector<Step> steps;
    const char* topLeft;      // Label10
    const char* bottomRight;  // Label11
    const char* width;        // Label14
    const char* height;       // Label15
    const char* frameWidth;   // FrameWidth
    const char* frameHeight;  // FrameHeight
};

void PrintTo(const CalibrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Calibration : public ViewerTest, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(Calibration, ButtonsTakeCornersAndActivateTheSize)
{
    const CalibrationCase& c = GetParam();
    TTestForm* form = Start();
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Gaze:
            HorzPosition = IntToStr(s.x);
            VertPosition = IntToStr(s.y);
            break;
        case Step::TopLeft:
            form->Button5->Click();
            break;
        case Step::BottomRight:
            form->Button6->Click();
            break;
        case Step::Activate:
            form->Button7->Click();
            break;
        }
    }
    EXPECT_EQ(form->Label10->Caption(), c.topLeft);
    EXPECT_EQ(form->Label11->Caption(), c.bottomRight);
    EXPECT_EQ(form->Label14->Caption(), c.width);
    EXPECT_EQ(form->Label15->Caption(), c.height);
    EXPECT_EQ(FrameWidth, c.frameWidth);
    EXPECT_EQ(FrameHeight, c.frameHeight);
    EXPECT_EQ(form->Label17->Caption(), "50") << "the eye position changes only with the next gaze sample";
    EXPECT_EQ(form->Label19->Caption(), "50");
    EXPECT_TRUE(ShownExceptions().empty());
}

const Step TL{Step::TopLeft};
const Step BR{Step::BottomRight};
const Step ACT{Step::Activate};
Step Gaze(int x, int y)
{
    return Step{Step::Gaze, x, y};
}

// One case a row, as the table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sequences, Calibration,
    ::testing::Values(
        CalibrationCase{"RightAfterStart", {}, "0, 0", "261, 241", "261", "241", "261", "241"},
        CalibrationCase{"CornersBeforeAnySample", {TL, BR}, "0, 0", "0, 0", "261", "241", "261", "241"},
        CalibrationCase{"ActivateRightAfterStart", {ACT}, "0, 0", "261, 241", "0", "0", "0", "0"},
        CalibrationCase{"TopLeftOnlyGivesNegativeSize", {Gaze(100, 50), TL, ACT}, "100, 50", "261, 241", "-100",
                        "-50", "-100", "-50"},
        CalibrationCase{"BothCorners", {Gaze(10, 20), TL, Gaze(200, 180), BR, ACT}, "10, 20", "200, 180", "190",
                        "160", "190", "160"},
        CalibrationCase{"SamePositionTwice", {Gaze(120, 85), TL, BR, ACT}, "120, 85", "120, 85", "0", "0", "0", "0"},
        CalibrationCase{"BottomRightWithoutActivate", {Gaze(200, 180), BR}, "0, 0", "200, 180", "261", "241", "261",
                        "241"},
        CalibrationCase{"ActivateTwice", {Gaze(10, 20), TL, Gaze(200, 180), BR, ACT, ACT}, "10, 20", "200, 180",
                        "190", "160", "190", "160"},
        CalibrationCase{"ClampedCorner", {Gaze(261, 241), BR, ACT}, "0, 0", "261, 241", "261", "241", "261",
                        "241"}),
    [](const ::testing::TestParamInfo<CalibrationCase>& info) { return std::string(info.param.name); });
// clang-format on

// A start (every test begins from the state a fresh process has) shows the
// whole scene as the frame, and the state behind the panel agrees, except
// for the bottom-right corner: it reads (0, 0) until the operator takes it,
// which is why "Activate" right after start gives a size of 0 by 0.
TEST_F(ViewerTest, AStartShowsTheWholeSceneAndHoldsItInTheState)
{
    TTestForm* form = Start();
    EXPECT_EQ(form->Label10->Caption(), "0, 0");
    EXPECT_EQ(form->Label11->Caption(), "261, 241");
    EXPECT_EQ(form->Label14->Caption(), "261");
    EXPECT_EQ(form->Label15->Caption(), "241");
    const std::pair<const AnsiString*, const char*> values[] = {
        {&PupilDiameter, "0"}, {&ScenePlane, "0"},   {&HorzPosition, "0"}, {&VertPosition, "0"}, {&TopLeftX, "0"},
        {&TopLeftY, "0"},      {&BottomRightX, "0"}, {&BottomRightY, "0"}, {&FrameWidth, "261"}, {&FrameHeight, "241"},
    };
    for (const auto& [value, initial] : values) EXPECT_EQ(*value, initial);
}

}  // namespace
