// The display of one decoded packet: the status bar, the tab of the
// packet's kind and the row of its list.
#include "viewer/Viewer.h"

#include "tracker/Record.h"

#include <cstdio>

namespace {

AnsiString Hex(int value)
{
    char text[16];
    // The cast prints a negative value as the unsigned value of the same bits, e.g. -1 as FFFFFFFF
    // with a 32-bit int.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// Lists are emptied wholesale once they grow beyond these row counts.
constexpr int TARGET_POINT_ROWS = 100;
constexpr int UNCALIBRATED_ROWS = 1000;

}  // namespace

void TTestForm::ShowPacket()
{
    // There is one entry per record type, indexed by the type value, so the entries keep the order
    // of the type codes: 0 Normal, 1 Target Point, 2 Uncalibrated.
    struct Kind {
        const char* name;
        int length;
        const char* badLength;
        TTabSheet* TTestForm::*sheet;
        void (TTestForm::*fill)();
    };
    static const Kind kinds[] = {
        {"Normal", NORMAL_LENGTH, "NormalMode: Bad Length", &TTestForm::Normal, &TTestForm::ShowGazeSample},
        {"Target Point", TARGET_POINT_LENGTH, "TargetPoints: Bad Length", &TTestForm::TargetPoints,
         &TTestForm::ShowTargetPoint},
        {"Uncalibrated", UNCALIBRATED_LENGTH, "Uncalibrated: Bad Length", &TTestForm::Uncalibrated,
         &TTestForm::ShowUncalibrated},
    };

    // The byte count is shown before any check, so an unknown or badly sized packet updates it
    // too.
    ShowByteCount(FPacketLength);
    const std::uint8_t type = RecordType(FPacket);
    // Any type from 3 up empties the kind panel and reports an error; the tabs and lists stay as
    // they are.
    if (type >= std::size(kinds)) {
        ShowStatus("");
        ShowError("Unknown Data Type");
        return;
    }
    const Kind& kind = kinds[type];
    ShowStatus(kind.name);
    // A wrong length leaves the kind's name shown but switches no tab and adds no row.
    if (FPacketLength != kind.length) {
        ShowError(kind.badLength);
        return;
    }
    PageControl1->SetActivePage(this->*kind.sheet);
    (this->*kind.fill)();
}

void TTestForm::ShowTargetPoint()
{
    TListItems* rows = ListView3->Items();
    // The check runs before the insert, so the list grows to 101 rows, and the next record empties
    // it and starts it again with one row.
    if (rows->Count() > TARGET_POINT_ROWS) rows->Clear();
    const TTargetPointRecord point(FPacket);
    // Inserting at 0 puts the newest record at the top.
    TListItem* row = rows->Insert(0);
    row->SetCaption(IntToStr(point.Position()));
    row->SubItems()->Add(IntToStr(point.Horizontal()));
    row->SubItems()->Add(IntToStr(point.Vertical()));
}

void TTestForm::ShowUncalibrated()
{
    TListItems* rows = ListView2->Items();
    if (rows->Count() > UNCALIBRATED_ROWS) rows->Clear();
    const TUncalibratedRecord sample(FPacket);
    TListItem* row = rows->Insert(0);
    row->SetCaption(IntToStr(sample.PupilDiameter()));
    row->SubItems()->Add(IntToStr(sample.ScenePlane()));
    row->SubItems()->Add(IntToStr(sample.Horizontal()));
    row->SubItems()->Add(IntToStr(sample.Vertical()));
    row->SubItems()->Add(IntToStr(sample.RawHorizontal()));
    row->SubItems()->Add(IntToStr(sample.RawVertical()));
    row->SubItems()->Add(Hex(sample.ExtraData()));
}

void TTestForm::ShowStatus(const AnsiString& Text)
{
    // Panels 0, 1 and 2 hold the kind, the byte count and the error text.
    StatusBar->Panels()->Items(0)->SetText(Text);
}

void TTestForm::ShowByteCount(int Count)
{
    StatusBar->Panels()->Items(1)->SetText("Bytes: " + IntToStr(Count));
}

void TTestForm::ShowError(const AnsiString& Text)
{
    StatusBar->Panels()->Items(2)->SetText(Text);
}
