/*
 * Holds a window's update requests to at most one per FRAME_MS, swallowing early ones. A
 * single-shot timer then posts one fresh request when the frame ends.
 */
#include "vcl/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vcl_qt {

RepaintPacer::RepaintPacer(QWidget* window) : QObject(window), FWindow(window), FDeferred(new QTimer(this))
{
    FDeferred->setSingleShot(true);
    FDeferred->setTimerType(Qt::PreciseTimer);
    // Low priority, as Qt posts its own: the messages waiting go first.
    connect(FDeferred, &QTimer::timeout, this,
            [this] { QCoreApplication::postEvent(FWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority); });
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FWindow || event->type() != QEvent::UpdateRequest) return false;
    // The first request, or one a frame or more after the last one let through, restarts the clock
    // and passes.
    if (!FSinceRepaint.isValid() || FSinceRepaint.elapsed() >= FRAME_MS) {
        FSinceRepaint.start();
        return false;
    }
    // Example: a request 5 ms after a repaint arms the timer for 11 ms. Later requests while it
    // runs are swallowed without re-arming it.
    if (!FDeferred->isActive()) FDeferred->start(static_cast<int>(FRAME_MS - FSinceRepaint.elapsed()));
    return true;
}

}  // namespace vcl_qt
