// Paces a top-level window's repaints. Qt asks for a repaint (an update
// request) after every batch of events, and data that arrive as fast as the
// window takes them would have every batch repaint the window. This filter
// lets a request through only when the last repaint is at least one frame
// old; an earlier one is held back, and one new request follows at the end
// of the frame. Qt keeps the dirty areas until a request is handled and asks
// no more meanwhile, so nothing that changed is lost, only painted later.
#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

namespace vcl_qt {

class RepaintPacer : public QObject {
public:
    static constexpr int FRAME_MS = 16;

    // Watches `window` as a child of it.
    explicit RepaintPacer(QWidget* window);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    QTimer* FDeferred;
    QElapsedTimer FSinceRepaint;
};

}  // namespace vcl_qt
