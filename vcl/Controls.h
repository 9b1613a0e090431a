// The control base: a component shown by one Qt widget.
//
// A control owns its widget. The widget may die first (Qt deletes it with
// its parent widget, e.g. when the parent control is destroyed) or the
// control may (it deletes its widget); either order is safe, and a control
// whose widget is gone keeps its values and ignores what it can't show.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;
class TWinControl;

// How a control follows its parent's size: alClient fills the parent's
// client area, the others keep the control's height (top, bottom) or width
// (left, right) along that edge.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    // Places the control in the parent's client area (null: nowhere).
    void SetParent(TWinControl* AParent);

    // Position in the parent's client area.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // The control's own visibility; it shows when its parent shows.
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // The hint appears when the pointer rests on the control, if ShowHint.
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);

    // Until SetFont, a control uses its parent's font.
    TFontSpec Font() const;
    void SetFont(const TFontSpec& value);
    bool ParentFont() const { return !FFont.has_value(); }

    TColor Color() const { return FColor.value_or(clBtnFace); }
    void SetColor(TColor value);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);
    // Lays the control out again after its parent's client area changed.
    void Realign();

    // The widget that shows the control; null once Qt has destroyed it.
    // For the layer and its tests.
    QWidget* Widget() const;
    // The same, as the widget class the control made it with.
    template <class W>
    W* WidgetAs() const
    {
        return static_cast<W*>(Widget());
    }

protected:
    // Takes the widget; derived constructors call it once.
    void SetWidget(QWidget* widget);
    // The receiver of the widget's signals; it is deleted before the widget,
    // so a signal never reaches a control that is being destroyed.
    QObject* Context() const;
    // Applies Color to the widget; the default paints the background.
    virtual void ApplyColor();

private:
    friend class TWinControl;
    // Drops the control from its parent's list of controls.
    void LeaveParent();
    void PlaceWidget();
    void UpdateToolTip();

    struct TQtSide;
    std::unique_ptr<TQtSide> FQt;
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FEnabled = true;
    bool FVisible = true;
    AnsiString FHint;
    bool FShowHint = false;
    std::optional<TFontSpec> FFont;
    std::optional<TColor> FColor;
    TAlign FAlign = alNone;
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(static_cast<std::size_t>(index)); }

    // The order in which Tab moves the focus among the parent's controls.
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int value);

    // Where child controls go; null when the widget is gone.
    virtual QWidget* ClientWidget() const;

protected:
    // The child controls that have a widget, in tab order.
    std::vector<TWinControl*> TabChain() const;

private:
    friend class TControl;
    void ApplyTabOrder();

    std::vector<TControl*> FControls;
    int FTabOrder = -1;
};
