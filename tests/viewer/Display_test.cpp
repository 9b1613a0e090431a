/*
 * Tests how the main window shows one decoded packet: the kind and byte count in the status
 * panels, the tab it brings forward, and the row it adds to that tab's list. SetUp starts a fresh
 * form, and Show writes the bytes straight into FPacket and FPacketLength before calling
 * ShowPacket, so the first byte picks the kind and the length is checked against it. Row reads a
 * list item's caption and sub-items as texts. DisplayFaults reuses this fixture with a table of
 * type and length pairs that ShowPacket must reject.
 */
#include "tests/viewer/ViewerFixture.h"

#include <vector>

namespace {

class DisplayTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // Start runs only after the base SetUp, so each test gets its own fresh form.
        form = Start();
    }

    // Shows a decoded packet as the hand-off and the on-demand request do.
    void Show(const std::vector<std::uint8_t>& packet, int length)
    {
        // The length is passed apart from the copied bytes, so a test can give a length that
        // differs from the bytes, as the fault table does.
        std::copy(packet.begin(), packet.end(), form->FPacket);
        form->FPacketLength = length;
        form->ShowPacket();
    }

    std::vector<AnsiString> Row(TListView* list, int index)
    {
        TListItem* item = list->Items()->Item(index);
        // The caption is the first column and the sub-items follow in order, so the result
        // compares directly with a Texts row.
        std::vector<AnsiString> texts{item->Caption()};
        for (int i = 0; i < item->SubItems()->Count(); ++i) texts.push_back(item->SubItems()->Strings(i));
        return texts;
    }

    TTestForm* form = nullptr;
};

using Texts = std::vector<AnsiString>;

TEST_F(DisplayTest, TargetPointBecomesTheTopRowOfItsTab)
{
    form->PageControl1->SetActivePage(form->Uncalibrated);
    // Words are big-endian: bytes 0,10 give 10, bytes 1,44 give 256 + 44 = 300, and 255,255 give
    // 65535.
    Show({1, 0, 10, 1, 44, 255, 255}, 7);
    EXPECT_EQ(Panel(form, 1), "Bytes: 7");
    EXPECT_EQ(Panel(form, 0), "Target Point");
    EXPECT_EQ(Panel(form, 2), "Error") << "a good packet leaves the error panel alone";
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TargetPoints);
    ASSERT_EQ(form->ListView3->Items()->Count(), 1);
    EXPECT_EQ(Row(form->ListView3, 0), (Texts{"10", "300", "65535"}));

    Show({1, 0, 1, 0, 2, 0, 3}, 7);
    EXPECT_EQ(Row(form->ListView3, 0), (Texts{"1", "2", "3"})) << "the newest record is row 0";
    EXPECT_EQ(Row(form->ListView3, 1), (Texts{"10", "300", "65535"}));
}

TEST_F(DisplayTest, UncalibratedRowShowsRawDifferencesAndHexWord)
{
    // In the first case the words after y are 1, 3, 3 and 1, giving 1 - 3 = -2 and 3 - 1 = 2. The
    // last word, 0x00AB, shows as "AB" with no leading zeros. The third case keeps x and y at
    // 65535, unclamped.
    const struct {
        std::vector<std::uint8_t> packet;
        Texts row;
    } cases[] = {
        {{2, 4, 210, 3, 0, 130, 0, 120, 0, 1, 0, 3, 0, 3, 0, 1, 0, 171}, {"1234", "3", "130", "120", "-2", "2", "AB"}},
        {{2, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 18, 52},
         {"0", "0", "0", "0", "65535", "-65535", "1234"}},
        {{2, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {"65535", "255", "65535", "65535", "0", "0", "0"}},
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255}, {"0", "0", "0", "0", "0", "0", "FFFF"}},
    };
    for (const auto& c : cases) {
        Show(c.packet, 18);
        EXPECT_EQ(Panel(form, 0), "Uncalibrated");
        EXPECT_EQ(Panel(form, 1), "Bytes: 18");
        EXPECT_EQ(form->PageControl1->ActivePage(), form->Uncalibrated);
        EXPECT_EQ(Row(form->ListView2, 0), c.row);
    }
}

TEST_F(DisplayTest, ListsAreEmptiedOnceTheyExceedTheirLimit)
{
    const struct {
        std::vector<std::uint8_t> packet;
        // A pointer to member lets one loop fill either list from its own form.
        TListView* TTestForm::*list;
        int limit;
    } cases[] = {
        {{1, 0, 1, 0, 2, 0, 3}, &TTestForm::ListView3, 100},
        {{2, 0, 1, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, &TTestForm::ListView2, 1000},
    };
    for (const auto& c : cases) {
        TListView* list = form->*c.list;
        // ListView2's designed empty row counts toward its limit.
        while (list->Items()->Count() < c.limit) Show(c.packet, static_cast<int>(c.packet.size()));
        // One packet past the limit is still kept, making limit + 1 rows, and the next packet
        // leaves a single row.
        Show(c.packet, static_cast<int>(c.packet.size()));
        EXPECT_EQ(list->Items()->Count(), c.limit + 1);
        Show(c.packet, static_cast<int>(c.packet.size()));
        EXPECT_EQ(list->Items()->Count(), 1);
    }
}

TEST_F(DisplayTest, DesignedEmptyRowStaysBelowNewUncalibratedRows)
{
    // Pupil bytes 0,7 give "7". The new row goes above the designed empty row, which stays at
    // index 1.
    Show({2, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 18);
    ASSERT_EQ(form->ListView2->Items()->Count(), 2);
    EXPECT_EQ(form->ListView2->Items()->Item(0)->Caption(), "7");
    EXPECT_EQ(form->ListView2->Items()->Item(1)->Caption(), "");
}

struct FaultCase {
    const char* name;
    std::uint8_t type;
    int length;
    const char* status;
    const char* bytes;
    const char* error;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayFaults : public DisplayTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DisplayFaults, AreReportedAndChangeNoListNorTab)
{
    const FaultCase& c = GetParam();
    form->PageControl1->SetActivePage(form->Uncalibrated);
    // Only the type and the length vary: the eight bytes are the same in every case.
    Show({c.type, 0, 1, 0, 2, 0, 3, 0}, c.length);
    EXPECT_EQ(Panel(form, 0), c.status);
    EXPECT_EQ(Panel(form, 1), c.bytes);
    EXPECT_EQ(Panel(form, 2), c.error);
    EXPECT_EQ(form->PageControl1->ActivePage(), form->Uncalibrated);
    EXPECT_EQ(form->ListView1->Items()->Count(), 0);
    // The single row is ListView2's designed empty row.
    EXPECT_EQ(form->ListView2->Items()->Count(), 1);
    EXPECT_EQ(form->ListView3->Items()->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayFaults,
    ::testing::Values(
        FaultCase{"StreamTypeWithHighBit", 128, 8, "", "Bytes: 8", "Unknown Data Type"},
        FaultCase{"OnDemandUnknownType", 5, 0, "", "Bytes: 0", "Unknown Data Type"},
        FaultCase{"TargetPointOfGazeLength", 1, 8, "Target Point", "Bytes: 8", "TargetPoints: Bad Length"},
        FaultCase{"GazeOfTargetLength", 0, 7, "Normal", "Bytes: 7", "NormalMode: Bad Length"},
        FaultCase{"UncalibratedOfGazeLength", 2, 8, "Uncalibrated", "Bytes: 8", "Uncalibrated: Bad Length"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, ErrorTextStaysWhileGoodPacketsFollow)
{
    // A lone type byte 7 with length 0 is enough to set the error panel.
    Show({7}, 0);
    ASSERT_EQ(Panel(form, 2), "Unknown Data Type");
    form->PageControl1->SetActivePage(form->TargetPoints);
    Show({0, 0, 20, 1, 0, 130, 0, 120}, 8);
    EXPECT_EQ(Panel(form, 0), "Normal");
    EXPECT_EQ(Panel(form, 1), "Bytes: 8");
    EXPECT_EQ(Panel(form, 2), "Unknown Data Type");
    EXPECT_EQ(form->PageControl1->ActivePage(), form->Normal) << "the tab comes to the front";
}

// The port's "Connect" reports in the same panels: its state stays in the
// first panel until the next packet names its kind there, and the error panel
// it emptied stays empty while good packets follow.
TEST_F(DisplayTest, APacketReplacesThePortStateAndKeepsTheEmptiedErrorPanel)
{
    // These calls set the panels the way "Connect" does, so the packet that follows starts from
    // the port's texts.
    form->ShowStatus("COM initializited");
    form->ShowError("");
    form->ShowByteCount(0);
    ASSERT_EQ(Panel(form, 0), "COM initializited");
    ASSERT_EQ(Panel(form, 1), "Bytes: 0");

    Show({1, 0, 1, 0, 2, 0, 3}, 7);
    EXPECT_EQ(Panel(form, 0), "Target Point");
    EXPECT_EQ(Panel(form, 1), "Bytes: 7");
    EXPECT_EQ(Panel(form, 2), "");
}

}  // namespace
