#include "vcl/StdCtrls.h"

#include "vcl/QtSupport.h"

#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace vcl_qt;

namespace {

// A label that follows its caption's size when its font changes (a new
// parent's font included).
class LabelWidget : public QLabel {
public:
    bool autoSize = true;

    // adjustSize, remembering the size of each text: a label showing values
    // as they arrive takes the same few texts again and again, and measuring
    // one lays the text out anew each time.
    void FitText()
    {
        const auto known = sizes.constFind(text());
        if (known != sizes.cend()) {
            resize(*known);
            return;
        }
        adjustSize();
        if (sizes.size() < MAX_SIZES) sizes.insert(text(), size());
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::ParentChange || type == QEvent::StyleChange) {
            sizes.clear();
            if (autoSize) adjustSize();
        }
    }

private:
    static constexpr qsizetype MAX_SIZES = 256;
    QHash<QString, QSize> sizes;
};

}  // namespace

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    auto* label = new LabelWidget;
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetWidget(label);
}

void TLabel::SetCaption(const AnsiString& value)
{
    // Data shown as they arrive often repeat the last value: the same text
    // needs no new layout.
    if (value == FCaption) return;
    FCaption = value;
    if (auto* label = WidgetAs<LabelWidget>()) {
        label->setText(ToQ(value));
        if (FAutoSize) label->FitText();
    }
}

void TLabel::SetAutoSize(bool value)
{
    FAutoSize = value;
    if (auto* label = WidgetAs<LabelWidget>()) {
        label->autoSize = value;
        if (value) label->adjustSize();
    }
}

void TLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (FAutoSize && Widget()) Widget()->adjustSize();
}

// ---- TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetWidget(new QLineEdit);
}

AnsiString TEdit::Text() const
{
    auto* edit = WidgetAs<QLineEdit>();
    return edit ? FromQ(edit->text()) : AnsiString();
}

void TEdit::SetText(const AnsiString& value)
{
    if (auto* edit = WidgetAs<QLineEdit>()) edit->setText(ToQ(value));
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* button = new QPushButton;
    button->setAutoDefault(false);
    SetWidget(button);
    QObject::connect(button, &QPushButton::clicked, Context(), [this] { FireEvent(OnClick, this); });
}

AnsiString TButton::Caption() const
{
    auto* button = WidgetAs<QPushButton>();
    return button ? FromQ(button->text()) : AnsiString();
}

void TButton::SetCaption(const AnsiString& value)
{
    if (auto* button = WidgetAs<QPushButton>()) button->setText(ToQ(value));
}

void TButton::Click()
{
    // QAbstractButton::click ignores a disabled button, as the operator's
    // mouse does.
    if (auto* button = WidgetAs<QPushButton>()) button->click();
}

// ---- TComboBox

// The texts are kept by the plain list; the box shows them in its drop-down.
class TComboBox::TItems : public TStringList {
public:
    explicit TItems(TComboBox* box) : FBox(box) {}

    int Add(const AnsiString& text) override
    {
        const int index = TStringList::Add(text);
        if (auto* box = FBox->WidgetAs<QComboBox>()) {
            // Qt selects the first item added to an empty box; the list
            // gaining items must leave selection and text alone.
            const int current = box->currentIndex();
            const QString shown = box->currentText();
            box->addItem(ToQ(text));
            if (box->currentIndex() != current) {
                box->setCurrentIndex(current);
                box->setEditText(shown);
            }
        }
        return index;
    }

    void Clear() override
    {
        TStringList::Clear();
        if (auto* box = FBox->WidgetAs<QComboBox>()) {
            const QString shown = box->currentText();
            box->clear();
            box->setEditText(shown);
        }
    }

private:
    TComboBox* FBox;
};

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), FItems(std::make_unique<TItems>(this))
{
    auto* box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // No completion: the text is what the operator typed, nothing more.
    box->setCompleter(nullptr);
    QLineEdit* edit = box->lineEdit();
    // Qt selects the item matching the text when editing ends (Return or
    // leaving the box) and reports that as a pick; here only a pick from the
    // list or the arrow keys selects, so an edit causes one change, not two.
    QObject::disconnect(edit, SIGNAL(returnPressed()), box, nullptr);
    QObject::disconnect(edit, SIGNAL(editingFinished()), box, nullptr);
    SetWidget(box);

    auto change = [this] { FireEvent(OnChange, this); };
    // textEdited comes from the operator only; setting the text (a pick
    // included) does not emit it, so a pick runs OnChange once, via activated.
    QObject::connect(edit, &QLineEdit::textEdited, Context(), change);
    QObject::connect(box, &QComboBox::activated, Context(), change);
}

TComboBox::~TComboBox() = default;

TStrings* TComboBox::Items() const
{
    return FItems.get();
}

AnsiString TComboBox::Text() const
{
    auto* box = WidgetAs<QComboBox>();
    return box ? FromQ(box->currentText()) : AnsiString();
}

void TComboBox::SetText(const AnsiString& value)
{
    if (auto* box = WidgetAs<QComboBox>()) box->setEditText(ToQ(value));
}

int TComboBox::ItemIndex() const
{
    auto* box = WidgetAs<QComboBox>();
    return box ? box->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int value)
{
    if (value < -1 || value >= FItems->Count()) value = -1;
    if (value == ItemIndex()) return;
    if (auto* box = WidgetAs<QComboBox>()) box->setCurrentIndex(value);
}
