#include "vcl/ComCtrlsListTree.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <set>
#include <vector>

namespace vcl_qt {

namespace {

// Where a cell stands among the row's shown cells, as the style wants to
// know it (rounded ends of a selection, for one). `order` holds the shown
// columns in their order on screen.
QStyleOptionViewItem::ViewItemPosition CellPosition(const std::vector<int>& order, std::size_t at, int treeColumn)
{
    const int column = order[at];
    const int next = at + 1 < order.size() ? order[at + 1] : -1;
    const int previous = at > 0 ? order[at - 1] : -1;
    if (order.size() == 1 || (next == 0 && previous == -1) || (column == 0 && next == -1))
        return QStyleOptionViewItem::OnlyOne;
    if (column == treeColumn || (next != 0 && previous == -1)) return QStyleOptionViewItem::Beginning;
    if (next == 0 || next == -1) return QStyleOptionViewItem::End;
    return QStyleOptionViewItem::Middle;
}

// A palette drawn with colours only: a pattern or gradient would depend on
// where the cell is.
bool SolidPalette(const QPalette& palette)
{
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const Qt::BrushStyle style = palette.brush(static_cast<QPalette::ColorRole>(role)).style();
        if (style != Qt::SolidPattern && style != Qt::NoBrush) return false;
    }
    return true;
}

// The styled delegate's own reading of a cell into the paint options.
struct StyledInit : QStyledItemDelegate {
    static auto Init() { return &StyledInit::initStyleOption; }
};

}  // namespace

size_t qHash(const ListTree::CellKey& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.x, key.size.width(), key.size.height(), key.state, key.palette);
}

bool ListTree::viewportEvent(QEvent* event)
{
    // Mirrors the view's own hover handling, which keeps its result private.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        FHover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
        FHover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTreeWidget::viewportEvent(event);
}

void ListTree::verticalScrollbarValueChanged(int value)
{
    QTreeWidget::verticalScrollbarValueChanged(value);
    FollowRestingPointer();
}

void ListTree::horizontalScrollbarValueChanged(int value)
{
    QTreeWidget::horizontalScrollbarValueChanged(value);
    FollowRestingPointer();
}

// Mirrors the view's own update on a scroll: the cell the scroll brings
// under a pointer resting on the rows is the hovered one.
void ListTree::FollowRestingPointer()
{
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(at)) FHover = indexAt(at);
}

void ListTree::paintEvent(QPaintEvent* event)
{
    // What this paint leaves out, a tree with branches or with its own look
    // for focus and alternate rows gets from the tree's paint.
    if (rootIsDecorated() || allColumnsShowFocus() || alternatingRowColors()) {
        QTreeWidget::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    if (!model() || header()->count() == 0 || !itemDelegate()) return;
    // Any column at the left edge gives the rows' heights and places; none
    // there means the view is scrolled past every column.
    const int edgeColumn = header()->logicalIndexAt(0);
    if (edgeColumn < 0) return;
    const int edgeX = header()->sectionViewportPosition(edgeColumn);

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const int rows = model()->rowCount(rootIndex());
    std::set<int> painted;
    for (const QRect& area : event->region()) {
        for (QModelIndex cell = indexAt(QPoint(edgeX, area.top())); cell.isValid(); cell = indexBelow(cell)) {
            const QRect place = visualRect(cell);
            if (place.top() > area.bottom()) break;
            if (!painted.insert(cell.row()).second) continue;
            const QModelIndex row = cell.siblingAtColumn(0);
            option.rect.setRect(0, place.top(), viewport()->width(), place.height());
            option.state = state | (isExpanded(row) ? QStyle::State_Open : QStyle::State_None)
                           | (model()->hasChildren(row) ? QStyle::State_Children : QStyle::State_None)
                           | (row.row() < rows - 1 ? QStyle::State_Sibling : QStyle::State_None);
            PaintRow(painter, option, row);
        }
    }
}

// QTreeView::drawRow for a row of a flat list (no indentation, no branches,
// no spanned columns, focus on one cell), with its own record of the hovered
// cell.
void ListTree::PaintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    const int y = option.rect.y();
    const int height = option.rect.height();
    const QModelIndex parent = index.parent();
    const QModelIndex current = currentIndex();
    const QModelIndex hover = FHover;
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    const bool widgetHasFocus = hasFocus();
    const int treeColumn = treePosition();

    // A row whose in-place editor has the focus is painted as active.
    bool editorHasFocus = false;
    if (current.row() == index.row()) {
        const QWidget* focus = QApplication::focusWidget();
        for (int c = 0; c < header()->count() && !editorHasFocus; ++c) {
            const QWidget* editor = indexWidget(model()->index(index.row(), c, parent));
            editorHasFocus = editor && focus && (editor == focus || editor->isAncestorOf(focus));
        }
    }

    // A row selection is drawn across the whole row; the style is told so.
    opt.showDecorationSelected = selectionBehavior() == QAbstractItemView::SelectRows || option.showDecorationSelected;
    const bool hoverRow =
        selectionBehavior() == QAbstractItemView::SelectRows && parent == hover.parent() && index.row() == hover.row();

    std::vector<int> order;
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int column = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(column)) order.push_back(column);
    }

    for (std::size_t at = 0; at < order.size(); ++at) {
        const int column = order[at];
        const int position = columnViewportPosition(column);
        const int width = header()->sectionSize(column);
        const QModelIndex cell = model()->index(index.row(), column, parent);
        if (!cell.isValid()) continue;
        opt.state = option.state;
        opt.viewItemPosition = CellPosition(order, at, treeColumn);
        if (editorHasFocus) opt.state |= QStyle::State_Active;
        if (selectionModel()->isSelected(cell)) opt.state |= QStyle::State_Selected;
        if (widgetHasFocus && current == cell) opt.state |= QStyle::State_HasFocus;
        // A flat list has no branch under the pointer.
        opt.state.setFlag(QStyle::State_MouseOver, hoverRow || cell == hover);
        if (enabled) {
            QPalette::ColorGroup group;
            if (!(model()->flags(cell) & Qt::ItemIsEnabled)) {
                opt.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else {
                group = opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
            }
            opt.palette.setCurrentColorGroup(group);
        }

        // The row's background, then the cell (the delegate paints the rest).
        // In the tree's column the style alone says whether a selection
        // covers the branch area, which a flat list has with no width.
        const bool rowWide = opt.showDecorationSelected;
        if (column == treeColumn) {
            opt.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, this);
            opt.rect.setRect(isRightToLeft() ? position + width : position, y, 0, height);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
        }
        QStyleOptionViewItem panel = opt;
        panel.state &= ~QStyle::State_Selected;
        panel.rect.setRect(position, y, width, height);
        opt.rect = panel.rect;
        opt.showDecorationSelected = rowWide;
        if (!PaintCachedCell(painter, panel, opt, cell)) {
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, &painter, this);
            itemDelegateForIndex(cell)->paint(&painter, opt, cell);
        }
    }
}

// A cell of plain text on a plain background looks the same at whatever
// height it is painted, and laying out its text (shaping) is most of a
// paint's work: the cell is painted once, on the viewport's background, and
// its picture is copied while nothing it depends on changes. Everything the style and the
// delegate read is in the key, so a changed text, font, width, state or
// palette paints anew.
bool ListTree::PaintCachedCell(QPainter& painter, const QStyleOptionViewItem& panel, const QStyleOptionViewItem& option,
                               const QModelIndex& cell) const
{
    auto* delegate = qobject_cast<QStyledItemDelegate*>(itemDelegateForIndex(cell));
    // Only a delegate that paints as the styled one does (one that changes
    // the paint declares itself with its own meta object).
    if (!delegate || delegate->metaObject() != &QStyledItemDelegate::staticMetaObject) return false;
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1.0) return false;
    const QWidget* port = viewport();
    if (!port->autoFillBackground() || port->testAttribute(Qt::WA_OpaquePaintEvent)
        || port->testAttribute(Qt::WA_NoSystemBackground))
        return false;
    if (!painter.transform().isIdentity() || option.rect.isEmpty()) return false;
    const QBrush background = port->palette().brush(port->backgroundRole());

    QStyleOptionViewItem styled = option;
    (delegate->*StyledInit::Init())(&styled, cell);
    if (styled.features & ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate)) return false;
    if (styled.backgroundBrush.style() != Qt::NoBrush && styled.backgroundBrush.style() != Qt::SolidPattern)
        return false;

    const CellKey key{styled.text,
                      styled.font,
                      styled.rect.x(),
                      styled.rect.size(),
                      static_cast<int>(styled.state),
                      static_cast<int>(styled.features),
                      styled.displayAlignment.toInt(),
                      static_cast<int>(styled.textElideMode),
                      static_cast<int>(styled.viewItemPosition),
                      static_cast<int>(styled.direction),
                      styled.showDecorationSelected,
                      panel.showDecorationSelected,
                      styled.palette.cacheKey(),
                      static_cast<int>(styled.palette.currentColorGroup()),
                      styled.backgroundBrush.style() == Qt::NoBrush ? quint64{0}
                                                                    : quint64{styled.backgroundBrush.color().rgba64()},
                      quint64{background.color().rgba64()},
                      static_cast<int>(static_cast<const QImage*>(device)->format()),
                      style()};
    if (const QImage* known = FCells.object(key)) {
        painter.drawImage(option.rect.topLeft(), *known);
        return true;
    }
    if (background.style() != Qt::SolidPattern || !SolidPalette(styled.palette)) return false;

    auto* image = new QImage(option.rect.size(), static_cast<const QImage*>(device)->format());
    image->fill(background.color());
    {
        QPainter cellPainter(image);
        cellPainter.setPen(painter.pen());
        cellPainter.setBrush(painter.brush());
        cellPainter.setFont(painter.font());
        cellPainter.setBackground(painter.background());
        cellPainter.setLayoutDirection(painter.layoutDirection());
        cellPainter.setRenderHints(painter.renderHints());
        cellPainter.translate(-option.rect.topLeft());
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, &cellPainter, this);
        delegate->paint(&cellPainter, option, cell);
    }
    painter.drawImage(option.rect.topLeft(), *image);
    FCells.insert(key, image, image->sizeInBytes());
    return true;
}

}  // namespace vcl_qt
