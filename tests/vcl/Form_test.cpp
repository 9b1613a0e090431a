// The form's window, fonts, alignment, label sizes, and the two ownerships
// (components and Qt's widget tree) never deleting anything twice.
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A new control owned by `owner` and placed on `parent`.
template <class T>
T* Placed(TComponent* owner, TWinControl* parent)
{
    // The owner and the parent are set in two steps because they differ in meaning: the owner is
    // the component that owns it, the parent is where its widget is shown. BuildTree below uses
    // the form as owner of controls placed on a panel or a tab sheet.
    auto* control = new T(owner);
    control->SetParent(parent);
    return control;
}

// Builds the 748 by 520 single-border form with only the system menu and minimise icons, which the
// window, alignment and grab tests measure against; each call makes a new form owned by
// Application.
TForm* DesignedForm()
{
    auto* form = new TForm(Application);
    form->SetCaption("Q7300 Serial data output viewer");
    form->SetBorderStyle(bsSingle);
    form->SetBorderIcons(biSystemMenu | biMinimize);
    form->SetClientSize(748, 520);
    form->SetPosition(poScreenCenter);
    return form;
}

TEST(Form, FixedClientSizeWithoutMaximiseCentredOnFirstShow)
{
    TForm* form = DesignedForm();
    form->Show();
    QWidget* window = form->Widget();
    // Geometry is read only after the window is exposed, because the frame and the centring are
    // settled only once the window system has shown it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    EXPECT_EQ(window->size(), QSize(748, 520));
    // A single border fixes the size: minimum and maximum both equal the client size, so the
    // window cannot be resized.
    EXPECT_EQ(window->minimumSize(), QSize(748, 520));
    EXPECT_EQ(window->maximumSize(), QSize(748, 520));
    const Qt::WindowFlags flags = window->windowFlags();
    // The border icons leave out maximise, so its hint must be off while minimise and the system
    // menu stay on.
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(window->windowTitle(), "Q7300 Serial data output viewer");

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's centre may miss the available area's centre by rounding; a Manhattan distance of
    // at most 2 accepts, for example, an offset of (1, 1).
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 2);

    // Centred only the first time.
    window->move(10, 10);
    // Hiding and showing again must not apply poScreenCenter a second time, so the window stays at
    // the (10, 10) it was moved to.
    form->Hide();
    form->Show();
    EXPECT_EQ(window->pos(), QPoint(10, 10));
}

TEST(Form, ControlsUseTheFormsFontUnlessTheySetTheirOwn)
{
    TForm* form = DesignedForm();
    auto* panel = Placed<TPanel>(form, form);
    auto* plain = Placed<TLabel>(panel, panel);
    auto* bold = new TLabel(panel);
    // The font is set before the parent, so the label's own font must survive being placed on the
    // panel instead of being replaced by the inherited one.
    bold->SetFont(TFontSpec{"MS Sans Serif", 13, true});
    bold->SetParent(panel);

    const QFont formFont = form->Widget()->font();
    // The form's default font is 11 pixels and not bold, and it must resolve to a family the font
    // database has, so text is measured in a real font.
    EXPECT_EQ(formFont.pixelSize(), 11);
    EXPECT_FALSE(formFont.bold());
    EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(formFont).family()));

    EXPECT_EQ(plain->Widget()->font(), formFont);
    // A label that never set a font reports an empty TFontSpec and ParentFont true, while its
    // widget shows the form's font inherited through the panel.
    EXPECT_EQ(plain->Font(), TFontSpec{});
    EXPECT_TRUE(plain->ParentFont());
    EXPECT_EQ(bold->Widget()->font().pixelSize(), 13);
    EXPECT_TRUE(bold->Widget()->font().bold());
    EXPECT_EQ(bold->Font(), (TFontSpec{"MS Sans Serif", 13, true}));
}

TEST(Form, LabelsTakeTheSizeOfTheirCaption)
{
    TForm* form = DesignedForm();
    auto* label = Placed<TLabel>(form, form);
    // The 17 by 16 size is replaced by the caption's size at the next SetCaption; only Left and
    // Top must survive.
    label->SetBounds(200, 128, 17, 16);
    label->SetCaption("50");
    const int narrow = label->Width();
    // "100" has one more digit than "50", so its label must come out wider.
    label->SetCaption("100");
    const int wide = label->Width();
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(label->Left(), 200);
    EXPECT_EQ(label->Top(), 128);
    // A text shown before takes the size it had then, until the font changes.
    label->SetCaption("50");
    EXPECT_EQ(label->Width(), narrow);
    // After a font change the remembered size no longer applies, so the bold 19-pixel font gives a
    // wider label for the same "50".
    label->SetFont(TFontSpec{"MS Sans Serif", 19, true});
    EXPECT_GT(label->Width(), narrow);
    label->SetCaption("100");
    EXPECT_GT(label->Width(), wide);
    // The default font again, so the heading below is compared with a label in the plain font.
    label->SetFont(TFontSpec{});

    // A bigger font makes a bigger label; the caption set before the
    // parent is measured in the parent's font.
    auto* heading = new TLabel(form);
    heading->SetCaption("100");
    heading->SetFont(TFontSpec{"MS Sans Serif", 19, true});
    // Both caption and font were set before the parent, so the measurement when the label joins
    // the form must use the bold 19-pixel font, making it larger than label with the same caption.
    heading->SetParent(form);
    EXPECT_GT(heading->Height(), label->Height());
    EXPECT_GT(heading->Width(), label->Width());
}

TEST(Form, AlignedControlsFollowTheirParent)
{
    TForm* form = DesignedForm();
    auto* panel = Placed<TPanel>(form, form);
    panel->SetBevelInner(bvLowered);
    panel->SetBevelOuter(bvLowered);
    // The two lowered bevels take one pixel each on every side: 313 - 4 = 309 wide and 137 - 4 =
    // 133 high, starting at (2, 2).
    panel->SetBounds(432, 80, 313, 137);
    auto* list = Placed<TListView>(form, panel);
    list->SetAlign(alClient);
    auto* status = Placed<TStatusBar>(form, form);
    // The given top and width are overridden by the status bar's place at the bottom: top 520 - 18
    // = 502 across the 748-pixel client width; only the height 18 is kept.
    status->SetBounds(0, 0, 100, 18);

    // Inside the two bevels.
    EXPECT_EQ(list->Widget()->geometry(), QRect(2, 2, 309, 133));
    // Resizing the panel must realign the list at once: 200 - 4 = 196 and 100 - 4 = 96.
    panel->SetBounds(432, 80, 200, 100);
    EXPECT_EQ(list->Widget()->geometry(), QRect(2, 2, 196, 96));
    // Along the bottom, across the whole width.
    EXPECT_EQ(status->Widget()->geometry(), QRect(0, 502, 748, 18));
}

TEST(Form, GrabToFileSavesTheClientArea)
{
    TForm* form = DesignedForm();
    auto* button = Placed<TButton>(form, form);
    button->SetBounds(340, 440, 73, 21);
    button->SetCaption("Connect");
    form->Show();
    TempDir dir("form-grab");
    const std::string path = dir.File("form.png");
    // Only the client area is saved, so the image is exactly 748 by 520 with no frame or title
    // bar.
    ASSERT_TRUE(form->GrabToFile(path));
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(748, 520));
}

TEST(Form, ControlPropertiesReachTheWidget)
{
    TForm* form = DesignedForm();
    auto* button = Placed<TButton>(form, form);
    button->SetBounds(592, 264, 73, 25);
    button->SetHint("initializition of port");
    // A hint reaches the tooltip only once ShowHint is on; before that the tooltip stays empty.
    EXPECT_EQ(button->Widget()->toolTip(), "");
    button->SetShowHint(true);
    EXPECT_EQ(button->Widget()->toolTip(), "initializition of port");
    button->SetEnabled(false);
    EXPECT_FALSE(button->Widget()->isEnabled());
    EXPECT_EQ(button->Widget()->geometry(), QRect(592, 264, 73, 25));

    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    button->Click();  // disabled: as for the operator, nothing
    button->SetEnabled(true);
    button->Click();
    EXPECT_EQ(clicks, 1);

    // The program's text is what the operator sees, and the operator's
    // typing is what the program reads.
    auto* edit = Placed<TEdit>(form, form);
    edit->SetText("127.0.0.1");
    EXPECT_EQ(edit->WidgetAs<QLineEdit>()->text(), "127.0.0.1");
    // The keys are typed into the widget, and Text must read them back from it, so the "5" is
    // appended to the program's text.
    QTest::keyClicks(edit->Widget(), "5");
    EXPECT_EQ(edit->Text(), "127.0.0.15");

    // The focus starts on the first in tab order and Tab follows the order,
    // not the order of creation.
    auto* first = Placed<TEdit>(form, form);
    // Tab orders are given apart from the order of creation: first was created last yet takes 0.
    edit->SetTabOrder(1);
    first->SetTabOrder(0);
    button->SetTabOrder(2);
    form->Show();
    // The window must be active before the focus widget is read, since focusWidget is null while
    // no widget of the application has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    // Three Tabs from first visit edit, then button, then wrap round to first, giving four
    // entries.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{first->Widget(), edit->Widget(), button->Widget(), first->Widget()}));
}

// ---- Ownership: the component tree and Qt's widget tree

struct Tree {
    // Pointers into one tree of controls, kept so each block of the ownership test can delete
    // parts in a chosen order; the form owns every one of them.
    TForm* form;
    TPanel* panel;
    TLabel* label;
    TPageControl* pages;
    TTabSheet* sheet;
    TListView* list;
};

Tree BuildTree(TComponent* owner)
{
    // The label is owned by the form but placed on the panel, and the list owned by the form but
    // placed on the sheet, so owner and parent differ; five items give the list content to free.
    Tree t{};
    t.form = new TForm(owner);
    t.panel = Placed<TPanel>(t.form, t.form);
    t.label = Placed<TLabel>(t.form, t.panel);
    t.label->SetCaption("Frame Status Panel:");
    t.pages = Placed<TPageControl>(t.form, t.form);
    t.sheet = new TTabSheet(t.form);
    // A tab sheet joins its page control through SetPageControl instead of SetParent.
    t.sheet->SetPageControl(t.pages);
    t.list = Placed<TListView>(t.form, t.sheet);
    t.list->Columns()->Add()->SetCaption("Position");
    for (int i = 0; i < 5; ++i) t.list->Items()->Add()->SubItems()->Add("x");
    return t;
}

TEST(Ownership, DestroyingInAnyOrderDeletesEverythingOnce)
{
    {
        SCOPED_TRACE("the form with everything");
        Tree t = BuildTree(Application);
        t.form->Show();
        // Deleting a shown form must free every control it owns and their widgets, each exactly
        // once.
        delete t.form;
    }
    {
        SCOPED_TRACE("a parent control before its child");
        Tree t = BuildTree(Application);
        delete t.panel;  // the label's widget goes with the panel's
        EXPECT_EQ(t.label->Widget(), nullptr);
        EXPECT_EQ(t.label->Parent(), nullptr);
        // The label outlives its widget and keeps its caption on its own.
        t.label->SetCaption("still usable");
        EXPECT_EQ(t.label->Caption(), "still usable");
        delete t.pages;  // the sheet's page and the list go with it
        EXPECT_EQ(t.sheet->PageControl(), nullptr);
        // The list keeps its items without a widget: 5 from BuildTree plus this one gives 6, and
        // Delete and Clear must still work.
        t.list->Items()->Add()->SetCaption("no widget");
        EXPECT_EQ(t.list->Items()->Count(), 6);
        t.list->Items()->Delete(0);
        t.list->Items()->Clear();
        delete t.form;
    }
    {
        SCOPED_TRACE("children before the form");
        Tree t = BuildTree(Application);
        // Children deleted first must detach themselves: the sheet leaves the page control and its
        // tab leaves the QTabWidget, the label leaves the panel, so the form's deletion does not
        // free them again.
        delete t.list;
        delete t.sheet;
        EXPECT_EQ(t.pages->PageCount(), 0);
        EXPECT_EQ(static_cast<QTabWidget*>(t.pages->Widget())->count(), 0);
        delete t.label;
        EXPECT_EQ(t.panel->ControlCount(), 0);
        delete t.form;
    }
    {
        SCOPED_TRACE("Qt deletes a widget first");
        Tree t = BuildTree(Application);
        // Qt deleting the panel's widget also deletes the label's, its child, so both controls
        // must clear their widget pointers.
        delete t.panel->Widget();
        EXPECT_EQ(t.panel->Widget(), nullptr);
        EXPECT_EQ(t.label->Widget(), nullptr);
        // The panel's deletion must then not touch the freed widget; the form of this tree is left
        // to Application.
        delete t.panel;
    }
    {
        SCOPED_TRACE("the application destroys the form");
        // The returned Tree is dropped; Shutdown must free the form and everything it owns.
        BuildTree(Application);
        Application->Shutdown();
    }
}

}  // namespace
