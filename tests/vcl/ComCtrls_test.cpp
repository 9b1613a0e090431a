// List views, the status bar and the page control.
#include "vcl/ComCtrls.h"

#include "tests/support/GuiTestSupport.h"
#include "vcl/Forms.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QHoverEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The texts the operator sees in a row, caption first.
std::vector<std::string> Shown(TListView* view, int row, int columns)
{
    // The cells are read straight from the QTreeWidget, not through TListItem, so each check sees
    // what Qt holds for display. The row must exist, because the item pointer is used without a
    // check.
    QTreeWidgetItem* item = static_cast<QTreeWidget*>(view->Widget())->topLevelItem(row);
    std::vector<std::string> texts;
    for (int c = 0; c < columns; ++c) texts.push_back(item->text(c).toStdString());
    return texts;
}

// Each test gets a fresh 413x325 form whose client area the list fills. The list is read-only, its
// headers do not react to clicks, and it has three 100-wide columns; tests add their own rows.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = new TForm(Application);
        form->SetClientSize(413, 325);
        list = new TListView(form);
        list->SetParent(form);
        list->SetAlign(alClient);
        list->SetReadOnly(true);
        list->SetColumnClick(false);
        for (const char* caption : {"Position", "Hor. position", "Vert. position"}) {
            TListColumn* column = list->Columns()->Add();
            column->SetCaption(caption);
            column->SetWidth(100);
        }
    }

    QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(list->Widget()); }

    // Index 0 puts the row on top. The two sub-items fill the second and third columns, in that
    // order.
    TListItem* AddRow(int index, const std::string& caption, const std::string& h, const std::string& v)
    {
        TListItem* item = list->Items()->Insert(index);
        item->SetCaption(caption);
        item->SubItems()->Add(h);
        item->SubItems()->Add(v);
        return item;
    }

    TForm* form = nullptr;
    TListView* list = nullptr;
};

// Everything is read back from Qt. The header is not clickable because the fixture turned
// ColumnClick off.
TEST_F(ListViewTest, ColumnsAreHeadersThatDoNotReact)
{
    EXPECT_EQ(Tree()->columnCount(), 3);
    EXPECT_EQ(Tree()->headerItem()->text(1), "Hor. position");
    EXPECT_EQ(Tree()->columnWidth(2), 100);
    EXPECT_FALSE(Tree()->header()->sectionsClickable());
    EXPECT_EQ(list->Columns()->Items(0)->Caption(), "Position");
}

TEST_F(ListViewTest, InsertDeleteAndSubItems)
{
    AddRow(0, "1", "2", "3");
    AddRow(0, "10", "300", "65535");  // the newest on top
    // Add appends an item with no sub-items, so its other two cells show empty strings.
    list->Items()->Add()->SetCaption("last");
    // Trace: [1], then [10, 1], then [10, 1, last], then [10, mid, 1, last].
    AddRow(1, "mid", "a", "b");

    ASSERT_EQ(list->Items()->Count(), 4);
    EXPECT_EQ(Tree()->topLevelItemCount(), 4);
    EXPECT_EQ(Shown(list, 0, 3), (std::vector<std::string>{"10", "300", "65535"}));
    EXPECT_EQ(Shown(list, 1, 3), (std::vector<std::string>{"mid", "a", "b"}));
    EXPECT_EQ(Shown(list, 3, 3), (std::vector<std::string>{"last", "", ""}));

    TListItem* top = list->Items()->Item(0);
    EXPECT_EQ(top->Caption(), "10");
    EXPECT_EQ(top->SubItems()->Count(), 2);
    EXPECT_EQ(top->SubItems()->Strings(1), "65535");
    // operator[] reaches the same items as Item(), and Index() reports the item's position.
    EXPECT_EQ((*list->Items())[1]->Index(), 1);

    // Removing "mid" leaves 10, 1, last, so "1" moves up to row 1.
    list->Items()->Delete(1);
    EXPECT_EQ(list->Items()->Count(), 3);
    EXPECT_EQ(Shown(list, 1, 3), (std::vector<std::string>{"1", "2", "3"}));
    // With three rows, 3 is one past the end and -1 is below the start. Both throw
    // EStringListError rather than being clamped.
    EXPECT_THROW(list->Items()->Delete(3), EStringListError);
    EXPECT_THROW(list->Items()->Item(-1), EStringListError);

    // An index past the end appends.
    list->Items()->Insert(99)->SetCaption("end");
    EXPECT_EQ(Shown(list, 3, 1), std::vector<std::string>{"end"});

    list->Items()->Clear();
    EXPECT_EQ(list->Items()->Count(), 0);
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

// Each insert at 0 pushes the earlier rows down, so after 1000 inserts row 0 holds "999" and row
// 999 holds "0".
TEST_F(ListViewTest, ThousandRowsInsertedOnTopWhileShown)
{
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    list->SetAllocBy(20);
    for (int i = 0; i < 1000; ++i) {
        AddRow(0, std::to_string(i), "h", "v");
        // Events are processed every 50 rows, starting after the first, so the shown view lays out
        // and repaints while the rows pour in.
        if (i % 50 == 0) Application->ProcessMessages();
    }
    EXPECT_EQ(list->Items()->Count(), 1000);
    EXPECT_EQ(list->Items()->Item(0)->Caption(), "999");
    EXPECT_EQ(Shown(list, 999, 1), std::vector<std::string>{"0"});
    list->Items()->Clear();
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

TEST_F(ListViewTest, InPlaceEditOfTheCaptionOnlyWhenNotReadOnly)
{
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    TListItem* item = AddRow(0, "1", "2", "3");
    QTreeWidget* tree = Tree();
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0), 0);

    // F2 is Qt's edit key in item views. While the list is read-only, no editor child may appear.
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);

    // With read-only off, the same F2 opens a QLineEdit on the current cell, which is column 0,
    // the caption.
    list->SetReadOnly(false);
    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "42");
    QTest::keyClick(editor, Qt::Key_Return);  // the view takes the text a moment later
    // The caption only changes after the editor commits, so the test polls for it. The sub-item
    // check shows the edit touched only the caption.
    EXPECT_TRUE(ProcessMessagesUntil([&] { return item->Caption() == "42"; }));
    EXPECT_EQ(item->SubItems()->Strings(0), "2");
}

// Marks each cell and row background with what the style is told about it,
// so that the pixels show every option another style's look may hang on.
// Its selection covers only the text, so a whole-row selection is the
// view's to ask for.
class OptionMarkingStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        // With 0 here, a selection is drawn behind the text only.
        if (hint == SH_ItemView_ShowDecorationSelected) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Row backgrounds are marked at offset 0 and cells at offset 8. The 6-pixel squares sit
        // side by side, so both marks stay visible.
        if (element == PE_PanelItemViewRow) Mark(*static_cast<const QStyleOptionViewItem*>(option), painter, 0);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_ItemViewItem) Mark(*static_cast<const QStyleOptionViewItem*>(option), painter, 8);
    }

private:
    // The option fields are hashed into one value that is painted as an RGB colour. Any difference
    // between the two views' options then changes the pixels. Rects of zero width are not marked.
    static void Mark(const QStyleOptionViewItem& item, QPainter* painter, int x)
    {
        const size_t mark =
            qHashMulti(0, static_cast<int>(item.state), item.viewItemPosition, item.palette.currentColorGroup(),
                       static_cast<int>(item.features), item.showDecorationSelected, item.rect.x(), item.rect.width());
        if (item.rect.width() > 0)
            painter->fillRect(QRect(item.rect.left() + x, item.rect.top(), 6, 6), QColor::fromRgb(QRgb(mark)));
    }
};

// The list paints its rows itself (Qt's tree paint asks the display server
// where the pointer is each time). It must look exactly as Qt's tree view
// paints the same rows: a plain QTreeView over the list's model and
// selection, with the same size and columns, shows the same pixels, also
// in a style that shows every option it is given.
class ListPaintTest : public ListViewTest {
protected:
    void SetUp() override
    {
        ListViewTest::SetUp();
        // The columns total 350 pixels and the tests add 30 rows. Both are larger than this
        // viewport, so both scroll bars can move.
        form->SetClientSize(260, 120);
        // The reference view is a child of the form's widget, so it is deleted with the form.
        reference = new QTreeView(form->Widget());
        auto* style = new OptionMarkingStyle;
        // QWidget::setStyle does not take ownership, so the form's widget is made the style's
        // parent.
        style->setParent(form->Widget());
        Tree()->setStyle(style);
        reference->setStyle(style);
        // Sharing the model and the selection model means a row, selection or current-index change
        // made through either view shows in both.
        reference->setModel(Tree()->model());
        reference->setSelectionModel(Tree()->selectionModel());
        // These settings make the reference draw flat rows at fixed column widths, matching the
        // list column for column.
        reference->setRootIsDecorated(false);
        reference->setItemsExpandable(false);
        reference->setUniformRowHeights(true);
        reference->header()->setStretchLastSection(false);
        for (int c = 0; c < 3; ++c) reference->setColumnWidth(c, Tree()->columnWidth(c));
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        // The geometry is copied after the form is shown, once the list has its final place. The
        // reference then lies exactly over it.
        reference->setGeometry(Tree()->geometry());
        reference->show();
        Tree()->clearFocus();  // a shown form gives it to its first control
        // This image is taken with no rows present. Each case later compares against it, so two
        // blank views can never pass as a match.
        empty = Painted(Tree());
    }

    // The rows as painted, without child widgets (an editor, say).
    static QImage Painted(QTreeView* view)
    {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        // Only DrawWindowBackground is passed, without DrawChildren, so an open editor or other
        // child widget is left out of the image.
        view->viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }

    static void Hover(QTreeView* view, QPoint at)
    {
        // The old position (-1, -1) tells the viewport the pointer came from outside. sendEvent
        // delivers the event at once, without moving the real pointer.
        QHoverEvent move(QEvent::HoverMove, at, view->viewport()->mapToGlobal(at), QPoint(-1, -1));
        QApplication::sendEvent(view->viewport(), &move);
    }

    QTreeView* reference = nullptr;
    QImage empty;
};

TEST_F(ListPaintTest, RowsLookAsQtPaintsThemInEveryState)
{
    // Column 1 holds h0, h7, h14 and so on, so texts differ in length from row to row.
    for (int i = 0; i < 30; ++i) AddRow(i, std::to_string(i), "h" + std::to_string(i * 7), "v");
    Tree()->setColumnWidth(1, 150);
    reference->setColumnWidth(1, 150);

    // Each step is done to both views (they share rows, selection and the
    // current cell already) and holds for the steps after it. From the step
    // that gives the list the focus on, each view has it while painted.
    struct Case {
        const char* name;
        std::function<void(QTreeView*)> apply;
    };
    const std::vector<Case> cases = {
        {"plain rows", [](QTreeView*) {}},
        // Rows painted before, at other places or with other text.
        {"the first row removed",
         [this](QTreeView* view) {
             // The reference shares this model, so the step runs only once, for the list. Running
             // it for both would remove two rows.
             if (view == Tree()) view->model()->removeRow(0);
         }},
        {"a cell's text changed",
         [this](QTreeView* view) {
             // As with the removal, the shared model is changed once, through the list.
             if (view == Tree()) view->model()->setData(view->model()->index(1, 1), "changed");
         }},
        {"a row selected, the list without focus",
         [](QTreeView* view) { view->setCurrentIndex(view->model()->index(2, 1)); }},
        {"the current cell with focus", [](QTreeView*) {}},
        {"the pointer over a row", [](QTreeView* view) { Hover(view, QPoint(30, 25)); }},
        // The pointer stays there for the steps after this one. Its move
        // reaches only the view on top, so each is told of it.
        {"the rows scrolled under a resting pointer",
         [](QTreeView* view) {
             // The real pointer is moved as well, so a view that asks where the pointer is finds
             // it resting over the row.
             QCursor::setPos(view->viewport()->mapToGlobal(QPoint(30, 25)));
             Hover(view, QPoint(30, 25));
             view->verticalScrollBar()->setValue(1);
         }},
        {"scrolled down and right",
         [](QTreeView* view) {
             view->verticalScrollBar()->setValue(5);
             view->horizontalScrollBar()->setValue(70);
         }},
        {"the first column moved to the end", [](QTreeView* view) { view->header()->moveSection(0, 2); }},
        {"a column hidden", [](QTreeView* view) { view->header()->hideSection(1); }},
        {"a column too narrow for its text", [](QTreeView* view) { view->setColumnWidth(2, 6); }},
        {"a bold font",
         [](QTreeView* view) {
             QFont font = view->font();
             font.setBold(true);
             view->setFont(font);
         }},
        {"disabled", [](QTreeView* view) { view->setEnabled(false); }},
    };
    bool focused = false;
    for (const Case& c : cases) {
        // Once the named case is reached, the flag stays true for every case after it.
        focused = focused || c.name == std::string("the current cell with focus");
        QImage images[2];
        int i = 0;
        // The list is handled first and the reference second, each getting the step, the focus and
        // an event pass before it is captured.
        for (QTreeView* view : {static_cast<QTreeView*>(Tree()), reference}) {
            c.apply(view);
            if (focused) view->setFocus();
            Application->ProcessMessages();
            images[i++] = Painted(view);
        }
        // A list that painted nothing would equal the empty image, so this rules out a
        // blank-against-blank match.
        EXPECT_NE(images[0], empty) << c.name;
        EXPECT_TRUE(images[0] == images[1]) << c.name;
    }
}

TEST(StatusBar, PanelsSideBySideAlongTheBottom)
{
    auto* form = new TForm(Application);
    form->SetClientSize(748, 520);
    auto* bar = new TStatusBar(form);
    bar->SetParent(form);
    // The bar is placed along the bottom 18 pixels of the 520-high client area.
    bar->SetBounds(0, 502, 748, 18);
    bar->SetSimplePanel(false);
    bar->SetSizeGrip(false);
    const std::vector<std::pair<const char*, int>> panels = {
        {"COM not initializited", 100}, {"BytesInPacket", 80}, {"Error", 200}};
    for (const auto& [text, width] : panels) {
        TStatusPanel* panel = bar->Panels()->Add();
        panel->SetText(text);
        panel->SetWidth(width);
    }
    bar->Panels()->Items(1)->SetText("Bytes: 8");
    (*bar->Panels())[2]->SetText("");

    // The labels come back in the order the panels were added.
    const QList<QLabel*> labels = bar->Widget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), "COM not initializited");
    EXPECT_EQ(labels[1]->text(), "Bytes: 8");
    EXPECT_EQ(labels[2]->text(), "");
    EXPECT_EQ(labels[0]->geometry(), QRect(0, 0, 100, 18));
    EXPECT_EQ(labels[1]->geometry(), QRect(100, 0, 80, 18));
    // The last panel reaches the right end.
    EXPECT_EQ(labels[2]->geometry(), QRect(180, 0, 568, 18));
    EXPECT_EQ(bar->Panels()->Count(), 3);
    EXPECT_EQ(bar->Panels()->Items(2)->Width(), 200);
    // SetSizeGrip(false) leaves no QSizeGrip child in the bar.
    EXPECT_EQ(bar->Widget()->findChild<QSizeGrip*>(), nullptr);
    EXPECT_EQ(bar->Widget()->geometry(), QRect(0, 502, 748, 18));
}

TEST(PageControl, SheetsAreTabsAndTheActivePageIsTheOneOnShow)
{
    auto* form = new TForm(Application);
    form->SetClientSize(748, 520);
    // The form is shown before the page control exists, so the sheets are added to a visible form.
    form->Show();
    auto* pages = new TPageControl(form);
    pages->SetParent(form);
    pages->SetBounds(4, 60, 413, 325);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"Normal", "Uncalibrated", "Target Points"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        sheets.push_back(sheet);
    }
    auto* list = new TListView(form);
    // The list fills the third sheet, which is not the active one at first.
    list->SetParent(sheets[2]);
    list->SetAlign(alClient);

    auto* tabs = static_cast<QTabWidget*>(pages->Widget());
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), "Target Points");
    // The first sheet added is the active page until another is chosen.
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_EQ(sheets[1]->PageIndex(), 1);

    pages->SetActivePage(sheets[2]);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // The list only gets the sheet's size after layout, so the test polls. A width over 300 then
    // follows from the 413-wide control.
    ASSERT_TRUE(ProcessMessagesUntil([&] { return list->Widget()->size() == sheets[2]->Widget()->size(); }));
    EXPECT_GT(list->Width(), 300);

    // The operator's choice of tab is what ActivePage reads.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);

    // Deleting a sheet removes its tab. The sheet after it drops from index 2 to 1.
    delete sheets[1];
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(sheets[2]->PageIndex(), 1);
}

}  // namespace
