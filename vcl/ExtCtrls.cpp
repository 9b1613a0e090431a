/*
 * Implements panels whose Qt frame draws the bevels, radio groups whose buttons are created as
 * items are added, and timers that wrap a QTimer. A radio group's item list calls back into the
 * group to add or drop buttons. Each button's toggled signal reports its index to ButtonChecked.
 * SetItemIndex and ButtonChecked together keep FItemIndex and OnClick in step. Every widget access
 * first checks that the widget still exists, so the stored values outlive it.
 */
#include "vcl/ExtCtrls.h"

#include "vcl/QtSupport.h"

#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <climits>

using namespace vcl_qt;

// ---- TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    SetWidget(new QFrame);
    // The setters never run for the field initialisers, so the default look (a raised outer bevel
    // only) is applied to the new frame here.
    ApplyBevels();
}

void TPanel::SetBevelInner(TBevelCut value)
{
    FBevelInner = value;
    ApplyBevels();
}

void TPanel::SetBevelOuter(TBevelCut value)
{
    FBevelOuter = value;
    ApplyBevels();
}

void TPanel::ApplyBevels()
{
    auto* frame = WidgetAs<QFrame>();
    if (!frame) return;
    // Each bevel is one pixel wide; the frame's contents rect is the client
    // area inside them.
    const int bevels = (FBevelInner != bvNone) + (FBevelOuter != bvNone);
    if (bevels == 0) {
        frame->setFrameStyle(QFrame::NoFrame);
        return;
    }
    // When there is an outer bevel, both bevels take its style. Example: inner bvLowered with
    // outer bvRaised gives bevels 2, which is a raised panel with a 2-pixel line.
    const TBevelCut look = FBevelOuter != bvNone ? FBevelOuter : FBevelInner;
    frame->setFrameStyle(QFrame::Panel | (look == bvLowered ? QFrame::Sunken : QFrame::Raised));
    frame->setLineWidth(bevels);
}

// ---- TRadioGroup

namespace {

class RadioBox : public QGroupBox {
public:
    std::vector<QRadioButton*> buttons;
    int columns = 1;

    void Arrange()
    {
        const int n = static_cast<int>(buttons.size());
        if (n == 0) return;
        // Inside the frame (and below the title, if any).
        const QRect area = title().isEmpty() ? rect().adjusted(2, 2, -2, -2) : contentsRect();
        // Columns are held to the button count so no column stays empty. Example: five buttons in
        // two columns give perColumn 3, and a 200-pixel area gives columns 100 wide; button 3
        // lands in column 1, row 0, at x = left + 106 and 92 wide.
        const int cols = std::max(1, std::min(columns, n));
        const int perColumn = (n + cols - 1) / cols;
        const int width = area.width() / cols;
        const int height = area.height() / perColumn;
        for (int i = 0; i < n; ++i) {
            const int col = i / perColumn;
            const int row = i % perColumn;
            buttons[static_cast<std::size_t>(i)]->setGeometry(area.left() + col * width + 6, area.top() + row * height,
                                                              width - 8, height);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QGroupBox::resizeEvent(event);
        // Lays the buttons out again so they follow the box's new size.
        Arrange();
    }
};

}  // namespace

// The texts are kept by the plain list; the group adds and removes its buttons.
class TRadioGroup::TItems : public TStringList {
public:
    explicit TItems(TRadioGroup* group) : FGroup(group) {}

    int Add(const AnsiString& text) override
    {
        const int index = TStringList::Add(text);
        FGroup->AddButton(text);
        return index;
    }

    void Clear() override
    {
        TStringList::Clear();
        // Clearing the texts also forgets the checked index, so a later SetItemIndex never reaches
        // into the emptied button list through the old index.
        FGroup->FItemIndex = -1;
        if (auto* box = FGroup->WidgetAs<RadioBox>()) {
            for (QRadioButton* button : box->buttons) delete button;
            box->buttons.clear();
        }
    }

private:
    TRadioGroup* FGroup;
};

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner), FItems(std::make_unique<TItems>(this))
{
    SetWidget(new RadioBox);
}

TRadioGroup::~TRadioGroup() = default;

TStrings* TRadioGroup::Items() const
{
    return FItems.get();
}

void TRadioGroup::SetCaption(const AnsiString& value)
{
    FCaption = value;
    if (auto* box = WidgetAs<RadioBox>()) {
        box->setTitle(ToQ(value));
        box->Arrange();
    }
}

void TRadioGroup::SetColumns(int value)
{
    FColumns = std::max(1, value);
    if (auto* box = WidgetAs<RadioBox>()) {
        box->columns = FColumns;
        box->Arrange();
    }
}

void TRadioGroup::AddButton(const AnsiString& text)
{
    auto* box = WidgetAs<RadioBox>();
    if (!box) return;
    // Captured by value, so each button later reports the position it had in the list when it was
    // added.
    const int index = static_cast<int>(box->buttons.size());
    auto* button = new QRadioButton(ToQ(text), box);
    box->buttons.push_back(button);
    // Unchecking a button emits toggled(false), which the lambda ignores, so only a button
    // becoming checked reaches ButtonChecked.
    QObject::connect(button, &QRadioButton::toggled, Context(), [this, index](bool checked) {
        if (checked) ButtonChecked(index);
    });
    button->show();
    box->Arrange();
}

void TRadioGroup::ButtonChecked(int index)
{
    // The setter records the new index before it checks the button, so only
    // the operator's checks get here with another index.
    if (index == FItemIndex) return;
    // Stored before the handler runs, so OnClick already sees the new ItemIndex.
    FItemIndex = index;
    FireEvent(OnClick, this);
}

void TRadioGroup::SetItemIndex(int value)
{
    const int last = FItems->Count() - 1;
    // Example: with three items, 7 becomes 2 and -5 becomes -1.
    value = std::max(-1, std::min(value, last));
    if (value == FItemIndex) return;
    const int old = FItemIndex;
    FItemIndex = value;
    if (auto* box = WidgetAs<RadioBox>()) {
        if (old >= 0) {
            // An auto-exclusive button refuses to be unchecked on its own.
            QRadioButton* button = box->buttons[static_cast<std::size_t>(old)];
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        if (value >= 0) box->buttons[static_cast<std::size_t>(value)]->setChecked(true);
    }
    // Called directly rather than through FireEvent, so an exception from the handler reaches the
    // caller of SetItemIndex.
    if (value >= 0 && OnClick) OnClick(this);
}

// ---- TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(new QTimer)
{
    // No context object is given; the connection lasts as long as FTimer, which the destructor
    // deletes.
    QObject::connect(FTimer, &QTimer::timeout, [this] { FireEvent(OnTimer, this); });
    // Starts ticking at once with the default enabled state and 1000 ms interval.
    Update();
}

TTimer::~TTimer()
{
    delete FTimer;
}

void TTimer::SetEnabled(bool value)
{
    // Skipping an unchanged value keeps a running timer from restarting its count, since start()
    // in Update counts the interval afresh.
    if (value == FEnabled) return;
    FEnabled = value;
    Update();
}

void TTimer::SetInterval(unsigned value)
{
    if (value == FInterval) return;
    FInterval = value;
    Update();
}

void TTimer::Update()
{
    // QTimer takes an int, so longer intervals are held at INT_MAX milliseconds.
    if (FEnabled && FInterval > 0)
        FTimer->start(static_cast<int>(std::min<unsigned>(FInterval, INT_MAX)));
    else
        FTimer->stop();
}
