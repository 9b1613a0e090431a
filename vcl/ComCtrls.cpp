/*
 * Wraps Qt widgets as controls of the class library: tab sheets shown as tabs of a QTabWidget, a
 * list view whose QTreeWidget rows point back to their TListItem, and a status bar of labels
 * placed by hand. Setters store the value first and then push it to the widget, checking each time
 * that the widget exists. Sheets and page controls point to each other, and each side clears the
 * other's pointer when it goes. Every column or panel change rebuilds the whole header or bar.
 */
#include "vcl/ComCtrls.h"

#include "vcl/ComCtrlsListTree.h"
#include "vcl/QtSupport.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QSizeGrip>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

using namespace vcl_qt;

// ---- TTabSheet, TPageControl

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner)
{
    SetWidget(new QWidget);
}

TTabSheet::~TTabSheet()
{
    // Takes the sheet out of its page control's list and tabs, so the control keeps no pointer to
    // a destroyed sheet.
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* value)
{
    // The same control returns early; otherwise the sheet would be removed and appended again, and
    // its tab would move to the end.
    if (value == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    FPageControl = value;
    if (FPageControl) FPageControl->InsertPage(this);
}

void TTabSheet::SetCaption(const AnsiString& value)
{
    FCaption = value;
    if (!FPageControl) return;
    auto* tabs = FPageControl->WidgetAs<QTabWidget>();
    // The tab is looked up by its widget at each call, so the index stays right after other pages
    // are removed.
    if (tabs && Widget()) tabs->setTabText(tabs->indexOf(Widget()), ToQ(value));
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    // The sheet's position in FPages, in the order sheets were attached; -1 without a page
    // control.
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner)
{
    SetWidget(new QTabWidget);
}

TPageControl::~TPageControl()
{
    // Clearing each sheet's back pointer keeps a later SetPageControl or sheet destructor from
    // calling into this destroyed control.
    for (TTabSheet* sheet : FPages) sheet->FPageControl = nullptr;
}

void TPageControl::InsertPage(TTabSheet* sheet)
{
    FPages.push_back(sheet);
    auto* tabs = WidgetAs<QTabWidget>();
    // The tab takes the caption the sheet already has; SetCaption updates it later.
    if (tabs && sheet->Widget()) tabs->addTab(sheet->Widget(), ToQ(sheet->Caption()));
}

void TPageControl::RemovePage(TTabSheet* sheet)
{
    FPages.erase(std::remove(FPages.begin(), FPages.end(), sheet), FPages.end());
    auto* tabs = WidgetAs<QTabWidget>();
    QWidget* page = sheet->Widget();
    if (tabs && page) {
        const int index = tabs->indexOf(page);
        if (index >= 0) tabs->removeTab(index);
        // Detached from the tab widget, which would otherwise still hold it as a child and delete
        // it along with itself.
        page->setParent(nullptr);
    }
}

TTabSheet* TPageControl::ActivePage() const
{
    auto* tabs = WidgetAs<QTabWidget>();
    // Maps Qt's current widget back to its sheet; null when no tab is current or the current one
    // belongs to no sheet in FPages.
    if (!tabs) return nullptr;
    QWidget* current = tabs->currentWidget();
    for (TTabSheet* sheet : FPages) {
        if (current && sheet->Widget() == current) return sheet;
    }
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* value)
{
    auto* tabs = WidgetAs<QTabWidget>();
    // Ignored for a null sheet, a sheet of another page control or a sheet without a widget.
    if (tabs && value && value->FPageControl == this && value->Widget()) tabs->setCurrentWidget(value->Widget());
}

// ---- TListView

namespace {

class ListRow : public QTreeWidgetItem {
public:
    // Carries its item, so Qt signals, which pass only the row, can reach the TListItem.
    explicit ListRow(TListItem* owner) : item(owner) {}
    TListItem* item;
};

// Only a row's caption can be edited in place. A cell of plain text keeps
// the size it was measured at: the view asks for it at every layout, which
// comes after each added or removed row, and measuring shapes the text anew.
class CaptionEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // No editor outside column 0, so sub-item cells stay read-only although the row's flags
        // make it editable.
        return index.column() == 0 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An explicit size hint on the item is honoured and never cached.
        if (index.data(Qt::SizeHintRole).isValid()) return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Icons, check boxes and wrapped text size by more than text and font.
        if (opt.features & ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate))
            return QStyledItemDelegate::sizeHint(option, index);
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        // The key holds all that a plain-text cell's size depends on; a change in text, font,
        // alignment, direction or style makes a new entry.
        const CellKey key{opt.text, opt.font.key(), opt.displayAlignment.toInt(), opt.direction, style};
        const auto known = FSizes.constFind(key);
        if (known != FSizes.cend()) return *known;
        // When the cache is full it is emptied rather than trimmed, so at most 512 sizes are held
        // and later cells are measured again.
        if (FSizes.size() >= MAX_CACHED_SIZES) FSizes.clear();
        return *FSizes.insert(key, QStyledItemDelegate::sizeHint(option, index));
    }

private:
    static constexpr qsizetype MAX_CACHED_SIZES = 512;

    struct CellKey {
        QString text;
        QString font;
        unsigned alignment;
        Qt::LayoutDirection direction;
        const QStyle* style;
        bool operator==(const CellKey&) const = default;
    };
    friend size_t qHash(const CellKey& key, size_t seed)
    {
        return qHashMulti(seed, key.text, key.font, key.alignment, key.direction, key.style);
    }

    // Mutable because sizeHint is const; filled as the view asks for sizes.
    mutable QHash<CellKey, QSize> FSizes;
};

// How the operator starts an in-place edit of a row's caption: F2, or a
// click on the selected row; never in a read-only list.
QAbstractItemView::EditTriggers EditTriggers(bool readOnly)
{
    return readOnly ? QAbstractItemView::NoEditTriggers
                    : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;
}

}  // namespace

void TListColumn::SetCaption(const AnsiString& value)
{
    FCaption = value;
    // There is no update for one column: the whole header is rebuilt.
    FView->UpdateColumns();
}

void TListColumn::SetWidth(int value)
{
    FWidth = value;
    FView->UpdateColumns();
}

TListColumn* TListColumns::Add()
{
    FColumns.push_back(std::unique_ptr<TListColumn>(new TListColumn(FView, Count())));
    FView->UpdateColumns();
    return FColumns.back().get();
}

int TSubItems::Add(const AnsiString& text)
{
    const int index = TStringList::Add(text);
    // Sub-item i shows in column i + 1, because column 0 holds the caption; the first sub-item
    // (index 0) goes to column 1.
    FItem->ShowText(index + 1, text);
    return index;
}

void TSubItems::Clear()
{
    // Blanks the cells before the clear, while Count still says how many were shown.
    for (int column = 1; column <= Count(); ++column) FItem->ShowText(column, AnsiString());
    TStringList::Clear();
}

TListItem::~TListItem() = default;

void TListItem::SetCaption(const AnsiString& value)
{
    FCaption = value;
    ShowText(0, value);
}

void TListItem::ShowText(int column, const AnsiString& text)
{
    // Does nothing while the item has no row, which is the case if the view had no tree when the
    // item was inserted.
    if (FRow && FOwner->FView->Tree()) FRow->setText(column, ToQ(text));
}

int TListItem::Index() const
{
    // Linear search, so each call costs time in proportion to the number of items.
    const auto& items = FOwner->FItems;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

void TListItems::Clear()
{
    // The tree deletes its rows first, and then the items that point to them go.
    if (QTreeWidget* tree = FView->Tree()) tree->clear();
    FItems.clear();
}

TListItem* TListItems::Add()
{
    return Insert(Count());
}

TListItem* TListItems::Insert(int index)
{
    // An index out of range is clamped: -5 inserts first, and Count() + 3 appends.
    index = std::clamp(index, 0, Count());
    // Capacity grows by FAllocBy at a time; with FAllocBy 10 and 10 items held, it becomes 20.
    if (FItems.size() == FItems.capacity()) FItems.reserve(FItems.size() + static_cast<std::size_t>(FAllocBy));
    auto item = std::unique_ptr<TListItem>(new TListItem(this));
    if (QTreeWidget* tree = FView->Tree()) {
        // The row gets the item's pointer, so the operator's edits in the tree reach FCaption.
        item->FRow = FView->NewRow(item.get());
        tree->insertTopLevelItem(index, item->FRow);
    }
    return FItems.insert(FItems.begin() + index, std::move(item))->get();
}

void TListItems::Delete(int index)
{
    // The index is checked before anything changes.
    CheckListIndex(index, Count());
    auto it = FItems.begin() + index;
    if (FView->Tree()) delete (*it)->FRow;  // leaves the tree as it goes
    FItems.erase(it);
}

TListItem* TListItems::Item(int index) const
{
    CheckListIndex(index, Count());
    return FItems[static_cast<std::size_t>(index)].get();
}

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner), FColumns(this), FItems(this)
{
    auto* tree = new ListTree;
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);  // keeps long lists cheap to lay out
    tree->setSortingEnabled(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is parented to the tree and goes with it.
    tree->setItemDelegate(new CaptionEditDelegate(tree));
    // Edit triggers and row flags start from FReadOnly; SetReadOnly changes both later.
    tree->setEditTriggers(EditTriggers(FReadOnly));
    tree->header()->setSectionsMovable(false);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsClickable(FColumnClick);
    SetWidget(tree);
    UpdateColumns();
    // The operator's in-place edit becomes the row's caption.
    QObject::connect(tree, &QTreeWidget::itemChanged, Context(), [](QTreeWidgetItem* row, int column) {
        // ShowText's own setText on column 0 also lands here and writes back the same caption;
        // changes to sub-item columns are ignored.
        if (column == 0) static_cast<ListRow*>(row)->item->FCaption = FromQ(row->text(0));
    });
}

TListView::~TListView()
{
    // Rows are deleted here, and the items that point to them go afterwards with the members.
    if (QTreeWidget* tree = Tree()) tree->clear();
}

QTreeWidget* TListView::Tree() const
{
    return WidgetAs<QTreeWidget>();
}

void TListView::UpdateColumns()
{
    QTreeWidget* tree = Tree();
    if (!tree) return;
    const int n = FColumns.Count();
    // At least one column, so a view with no columns still shows its rows under a blank header.
    tree->setColumnCount(std::max(1, n));
    QStringList captions;
    for (int i = 0; i < n; ++i) captions << ToQ(FColumns.Items(i)->Caption());
    tree->setHeaderLabels(n ? captions : QStringList{QString()});
    for (int i = 0; i < n; ++i) tree->setColumnWidth(i, FColumns.Items(i)->Width());
}

QTreeWidgetItem* TListView::NewRow(TListItem* item)
{
    auto* row = new ListRow(item);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // New rows follow the current FReadOnly; SetReadOnly flips the flag on the rows that already
    // exist.
    if (!FReadOnly) flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
    return row;
}

void TListView::SetReadOnly(bool value)
{
    FReadOnly = value;
    QTreeWidget* tree = Tree();
    if (!tree) return;
    tree->setEditTriggers(EditTriggers(value));
    for (const auto& item : FItems.FItems) {
        if (!item->FRow) continue;
        Qt::ItemFlags flags = item->FRow->flags();
        // Only the editable bit changes; selectable and enabled stay as they were.
        item->FRow->setFlags(value ? flags & ~Qt::ItemIsEditable : flags | Qt::ItemIsEditable);
    }
}

void TListView::SetColumnClick(bool value)
{
    FColumnClick = value;
    if (QTreeWidget* tree = Tree()) tree->header()->setSectionsClickable(value);
}

// ---- TStatusBar

namespace {

class StatusStrip : public QWidget {
public:
    // The labels are children of the strip; Refresh keeps exactly as many as it shows.
    std::vector<QLabel*> labels;
    QSizeGrip* grip = nullptr;
};

}  // namespace

void TStatusPanel::SetText(const AnsiString& value)
{
    // Refresh lays out every panel again; the same text needs none of it.
    if (value == FText) return;
    FText = value;
    FBar->Refresh();
}

void TStatusPanel::SetWidth(int value)
{
    // Every width change lays out the whole bar again.
    FWidth = value;
    FBar->Refresh();
}

TStatusPanel* TStatusPanels::Add()
{
    FPanels.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(FBar, Count())));
    FBar->Refresh();
    return FPanels.back().get();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner), FPanels(this)
{
    auto* strip = new StatusStrip;
    SetWidget(strip);
    // Refresh computes each label's geometry from the strip's current size; this watcher calls it.
    new ResizeWatcher(strip, Context(), [this] { Refresh(); });
    SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool value)
{
    FSimplePanel = value;
    Refresh();
}

void TStatusBar::SetSimpleText(const AnsiString& value)
{
    // Unchanged text skips the relayout, as TStatusPanel::SetText does.
    if (value == FSimpleText) return;
    FSimpleText = value;
    Refresh();
}

void TStatusBar::SetSizeGrip(bool value)
{
    FSizeGrip = value;
    Refresh();
}

void TStatusBar::Refresh()
{
    auto* strip = WidgetAs<StatusStrip>();
    if (!strip) return;
    const int height = strip->height();
    int right = strip->width();

    // The grip is created or deleted to match FSizeGrip, then placed in the bottom-right corner,
    // and the room left for the panels shrinks by its width.
    if (FSizeGrip && !strip->grip) {
        strip->grip = new QSizeGrip(strip);
        strip->grip->show();
    } else if (!FSizeGrip && strip->grip) {
        delete strip->grip;
        strip->grip = nullptr;
    }
    if (strip->grip) {
        const QSize size = strip->grip->sizeHint();
        strip->grip->setGeometry(right - size.width(), height - size.height(), size.width(), size.height());
        right -= size.width();
    }

    // Simple mode shows a single label, whatever panels exist.
    const std::size_t needed = FSimplePanel ? 1 : FPanels.FPanels.size();
    while (strip->labels.size() < needed) {
        auto* label = new QLabel(strip);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(2);
        label->setTextFormat(Qt::PlainText);
        label->show();
        strip->labels.push_back(label);
    }
    while (strip->labels.size() > needed) {
        delete strip->labels.back();
        strip->labels.pop_back();
    }

    if (FSimplePanel) {
        strip->labels[0]->setText(ToQ(FSimpleText));
        // The label fills the bar up to the grip; the max keeps a grip wider than the bar from
        // giving a negative width.
        strip->labels[0]->setGeometry(0, 0, std::max(0, right), height);
        return;
    }
    // Panels stand side by side at their widths; the last one reaches the
    // right end of the bar.
    int x = 0;
    for (std::size_t i = 0; i < needed; ++i) {
        const TStatusPanel& panel = *FPanels.FPanels[i];
        const bool last = i + 1 == needed;
        // A bar 300 wide with a 16-wide grip and panels of 100 and 50: right is 284, the first
        // panel gets 100 and the last max(50, 184) = 184, ending at 284. A last panel wider than
        // the room left keeps its own width.
        const int width = last ? std::max(panel.Width(), right - x) : panel.Width();
        strip->labels[i]->setText(ToQ(panel.Text()));
        strip->labels[i]->setGeometry(x, 0, width, height);
        x += width;
    }
}
