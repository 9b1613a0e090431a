/*
 * Binds each control to a Qt widget. Every setter stores its value in the control's own fields and
 * passes it on to the widget if there is one. SetWidget copies the stored settings onto a widget
 * attached later. SetParent moves a control into its parent's FControls list, which PlaceWidget
 * mirrors on the Qt side by reparenting the widget into the parent's client widget and then
 * reapplying alignment and tab order. An aligned control keeps its place through a ResizeWatcher
 * on that host, which calls Realign again on each resize.
 */
#include "vcl/Controls.h"

#include "vcl/QtSupport.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <climits>

using namespace vcl_qt;

// The widget is held by QPointer, so it reads null once Qt has destroyed it together with its
// parent widget.
struct TControl::TQtSide {
    QPointer<QWidget> widget;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QPointer<QWidget> alignHost;
    // Keeps an aligned control in place when its parent's client area
    // resizes; a child of context.
    ResizeWatcher* alignWatcher = nullptr;
};

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FQt(std::make_unique<TQtSide>()) {}

// Leaving the parent first keeps the parent's FControls from holding a pointer to this destroyed
// control.
TControl::~TControl()
{
    LeaveParent();
    // Connections and the alignment watcher go first, then the widget
    // (unless Qt has destroyed it with its parent already).
    FQt->context.reset();
    delete FQt->widget.data();
}

QWidget* TControl::Widget() const
{
    return FQt->widget.data();
}

QObject* TControl::Context() const
{
    return FQt->context.get();
}

// Settings made before a widget existed (enabled state, an own font, the hint) are copied onto it
// here.
void TControl::SetWidget(QWidget* widget)
{
    FQt->widget = widget;
    widget->setEnabled(FEnabled);
    if (FFont) widget->setFont(MakeFont(*FFont));
    UpdateToolTip();
}

// Returning early on the same parent keeps the control from being listed twice. A null parent
// removes the control from its parent and unparents its widget.
void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent) return;
    LeaveParent();
    FParent = AParent;
    if (FParent) FParent->FControls.push_back(this);
    PlaceWidget();
}

void TControl::LeaveParent()
{
    if (!FParent) return;
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

// Without a host the widget stays unparented and hidden, because FVisible is only applied once it
// has a host.
void TControl::PlaceWidget()
{
    QWidget* w = Widget();
    if (!w) return;
    QWidget* host = FParent ? FParent->ClientWidget() : nullptr;
    if (w->parentWidget() != host) w->setParent(host);  // setParent hides the widget
    if (host) w->setVisible(FVisible);
    Realign();
    if (FParent) FParent->ApplyTabOrder();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (QWidget* w = Widget()) w->setGeometry(ALeft, ATop, AWidth, AHeight);
    Realign();
    // A hidden widget gets its resize event only when shown; aligned
    // children follow at once.
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
        for (TControl* child : self->FControls) child->Realign();
    }
}

// The widget's live geometry wins over the stored values, which alignment may have overridden.
int TControl::Left() const
{
    return Widget() ? Widget()->x() : FLeft;
}
int TControl::Top() const
{
    return Widget() ? Widget()->y() : FTop;
}
int TControl::Width() const
{
    return Widget() ? Widget()->width() : FWidth;
}
int TControl::Height() const
{
    return Widget() ? Widget()->height() : FHeight;
}

void TControl::SetEnabled(bool value)
{
    FEnabled = value;
    if (QWidget* w = Widget()) w->setEnabled(value);
}

void TControl::SetVisible(bool value)
{
    FVisible = value;
    QWidget* w = Widget();
    // A control without a parent has nowhere to show.
    if (w && w->parentWidget()) w->setVisible(value);
}

void TControl::SetHint(const AnsiString& value)
{
    FHint = value;
    UpdateToolTip();
}

void TControl::SetShowHint(bool value)
{
    FShowHint = value;
    UpdateToolTip();
}

void TControl::UpdateToolTip()
{
    if (QWidget* w = Widget()) w->setToolTip(FShowHint ? ToQ(FHint) : QString());
}

// A control without its own font takes its parent's, and so on up the chain. A control with no
// parent gets a default spec.
TFontSpec TControl::Font() const
{
    if (FFont) return *FFont;
    if (FParent) return FParent->Font();
    return TFontSpec{};
}

void TControl::SetFont(const TFontSpec& value)
{
    FFont = value;
    if (QWidget* w = Widget()) w->setFont(MakeFont(value));
}

void TControl::SetColor(TColor value)
{
    FColor = value;
    ApplyColor();
}

// Without auto-fill the Window colour would not be painted. With no colour set, the palette is
// left alone.
void TControl::ApplyColor()
{
    QWidget* w = Widget();
    if (!w || !FColor) return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ToQColor(*FColor));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

void TControl::SetAlign(TAlign value)
{
    FAlign = value;
    Realign();
}

// The watcher is replaced when the host changes, and deleting the old one ends the old host's
// callbacks. Example for alBottom: a contents rect with top 0 and height 100 has bottom 99, so
// with FHeight 20 the widget is placed at y = 99 + 1 - 20 = 80. Sizes come from the stored FWidth
// and FHeight.
void TControl::Realign()
{
    QWidget* w = Widget();
    QWidget* host = FParent ? FParent->ClientWidget() : nullptr;
    if (FAlign == alNone || !w || !host) {
        delete FQt->alignWatcher;
        FQt->alignWatcher = nullptr;
        return;
    }
    if (!FQt->alignWatcher || FQt->alignHost != host) {
        delete FQt->alignWatcher;
        FQt->alignWatcher = new ResizeWatcher(host, FQt->context.get(), [this] { Realign(); });
        FQt->alignHost = host;
    }
    const QRect r = host->contentsRect();
    switch (FAlign) {
    case alClient:
        w->setGeometry(r);
        break;
    case alTop:
        w->setGeometry(r.left(), r.top(), r.width(), FHeight);
        break;
    case alBottom:
        w->setGeometry(r.left(), r.bottom() + 1 - FHeight, r.width(), FHeight);
        break;
    case alLeft:
        w->setGeometry(r.left(), r.top(), FWidth, r.height());
        break;
    case alRight:
        w->setGeometry(r.right() + 1 - FWidth, r.top(), FWidth, r.height());
        break;
    case alNone:
        break;
    }
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Clearing each child's FParent stops its later LeaveParent from touching this destroyed list.
TWinControl::~TWinControl()
{
    for (TControl* child : FControls) child->FParent = nullptr;
}

QWidget* TWinControl::ClientWidget() const
{
    return Widget();
}

void TWinControl::SetTabOrder(int value)
{
    FTabOrder = value;
    if (Parent()) Parent()->ApplyTabOrder();
}

void TWinControl::ApplyTabOrder()
{
    const std::vector<TWinControl*> chain = TabChain();
    // Links neighbours pairwise. A chain of fewer than two controls changes nothing.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
}

std::vector<TWinControl*> TWinControl::TabChain() const
{
    std::vector<TWinControl*> chain;
    for (TControl* child : FControls) {
        auto* win = dynamic_cast<TWinControl*>(child);
        if (win && win->Widget()) chain.push_back(win);
    }
    // Controls without a tab order follow the numbered ones, as added.
    std::stable_sort(chain.begin(), chain.end(), [](TWinControl* a, TWinControl* b) {
        // Tab orders 2, -1 and 0 sort as 0, 2, then the unnumbered one.
        const int ka = a->FTabOrder < 0 ? INT_MAX : a->FTabOrder;
        const int kb = b->FTabOrder < 0 ? INT_MAX : b->FTabOrder;
        return ka < kb;
    });
    return chain;
}
