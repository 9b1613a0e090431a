// Panels, radio groups and timers.
#pragma once

#include "vcl/Controls.h"
#include "vcl/Strings.h"

#include <memory>

class QTimer;

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A container with an optional bevelled frame; child controls fill the area
// inside the bevels when aligned to its client area.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);

private:
    void ApplyBevels();
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
};

// A framed group of radio buttons, one per item, of which at most one is
// checked.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;

    // Empty: a plain frame without a title.
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);

    // One button per item.
    TStrings* Items() const;

    // Buttons fill the columns top to bottom, column after column; with two
    // items and two columns they stand side by side.
    int Columns() const { return FColumns; }
    void SetColumns(int value);

    // The checked button, -1 for none.
    int ItemIndex() const { return FItemIndex; }
    // Held within -1..last. Does nothing for the index already checked (-1
    // included). Otherwise unchecks the old button and checks the new one,
    // which runs OnClick before returning (an exception in it reaches the
    // caller); -1 leaves none checked and runs nothing.
    void SetItemIndex(int value);

    // Runs when a button becomes the checked one: set by the program, or
    // clicked or chosen with the arrow keys by the operator (inside the
    // exception guard then). Clicking the checked button runs nothing.
    TNotifyEvent OnClick;

private:
    class TItems;
    friend class TItems;
    void AddButton(const AnsiString& text);
    void ButtonChecked(int index);

    std::unique_ptr<TItems> FItems;
    AnsiString FCaption;
    int FColumns = 1;
    int FItemIndex = -1;
};

// Runs OnTimer every Interval milliseconds while Enabled, on the window's
// thread from its event processing (ProcessMessages and a modal dialog's
// included), inside the exception guard. Starts enabled with an interval of
// 1000; a timer turned off and on again, or given a new interval, counts
// its interval afresh.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // 0 stops the ticks, as does Enabled false.
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned value);

    TNotifyEvent OnTimer;

private:
    void Update();

    QTimer* FTimer;
    bool FEnabled = true;
    unsigned FInterval = 1000;
};
