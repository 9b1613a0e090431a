// The widget behind a report-style list view: a flat tree, one row per item,
// no branches. It paints its rows exactly as QTreeView does, but without the
// question QTreeView asks on every paint: where the pointer is, to light the
// branch under it. A flat list has no branch to light, and on X11 the
// question is a round trip to the display server that holds up the window's
// thread for as long as the server takes to answer. It asks only when the
// list scrolls (the view asks then too), to mark the row that the scroll
// brings under a pointer resting on it.
#pragma once

#include <QCache>
#include <QFont>
#include <QImage>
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
    void verticalScrollbarValueChanged(int value) override;
    void horizontalScrollbarValueChanged(int value) override;

public:
    // What a cell's picture depends on.
    struct CellKey {
        QString text;
        QFont font;  // compared, not hashed: its key is dear to build
        int x;       // a row's cells move down and up only
        QSize size;
        int state;
        int features;
        unsigned alignment;
        int elide;
        int position;
        int direction;
        bool decorationSelected;
        bool panelDecorationSelected;
        qint64 palette;
        int colorGroup;
        quint64 cellBackground;
        quint64 background;
        int format;
        const QStyle* style;
        bool operator==(const CellKey&) const = default;
    };

private:
    // Pictures of the cells painted last, up to this many bytes.
    static constexpr qsizetype CELL_CACHE_BYTES = 8 * 1024 * 1024;

    void FollowRestingPointer();
    void PaintRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool PaintCachedCell(QPainter& painter, const QStyleOptionViewItem& panel, const QStyleOptionViewItem& option,
                         const QModelIndex& cell) const;

    mutable QCache<CellKey, QImage> FCells{CELL_CACHE_BYTES};

    // The cell under the pointer, as the view's hover handling sees it.
    QPersistentModelIndex FHover;
};

size_t qHash(const ListTree::CellKey& key, size_t seed = 0);

}  // namespace vcl_qt
