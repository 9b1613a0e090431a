// Labels, edit fields, push buttons and the editable drop-down combo box.
#pragma once

#include "vcl/Controls.h"
#include "vcl/Strings.h"

#include <memory>

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);

    // On by default: the label takes the size of its caption in its font,
    // keeping its left and top.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

private:
    AnsiString FCaption;
    bool FAutoSize = true;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);

    AnsiString Text() const;
    void SetText(const AnsiString& value);
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

    AnsiString Caption() const;
    void SetCaption(const AnsiString& value);

    // Runs when the operator clicks the button, inside the exception guard.
    TNotifyEvent OnClick;
    // Does what an operator click does: runs OnClick unless the button is
    // disabled.
    void Click();
};

// An editable drop-down combo box: a name may be typed or picked.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    TStrings* Items() const;

    // What the box shows, typed or picked.
    AnsiString Text() const;
    // Sets the shown text; runs no handler.
    void SetText(const AnsiString& value);

    // The selected item, -1 for none: the item last picked by the operator
    // or set by the program; typing leaves it as it is.
    int ItemIndex() const;
    // Shows the item's text (-1 or an index out of range: no selection and an
    // empty text). Does nothing when the index is already selected, so -1
    // then keeps the text. Runs no handler.
    void SetItemIndex(int value);

    // Runs, inside the exception guard, after each edit of the text by the
    // operator and after the operator picks an item (the text is the item's
    // by then); never for changes made by the program.
    TNotifyEvent OnChange;

private:
    class TItems;
    std::unique_ptr<TItems> FItems;
};
