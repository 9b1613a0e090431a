// The widget behind a report-style list view: a flat tree, one row per item,
// no branches. It paints its rows exactly as QTreeView does, but without the
// question QTreeView asks on every paint: where the pointer is, to light the
// branch under it. A flat list has no branch to light, and on X11 the
// question is a round trip to the display server that holds up the window's
// thread for as long as the server takes to answer.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeWidget>

class QStyleOptionViewItem;

namespace vcl_qt {

class ListTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void PaintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The cell under the pointer, as the view's hover handling sees it.
    QPersistentModelIndex FHover;
};

}  // namespace vcl_qt
