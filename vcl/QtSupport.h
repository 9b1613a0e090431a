// What the units of the layer share on the Qt side. Included by vcl/*.cpp
// only: the window code never sees Qt.
#pragma once

#include "vcl/Graphics.h"
#include "vcl/Messages.h"
#include "vcl/SysUtils.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

namespace vcl_qt {

// Texts are 8-bit; on this side they are taken as UTF-8.
inline QString ToQ(const AnsiString& s)
{
    return QString::fromStdString(s);
}
inline AnsiString FromQ(const QString& s)
{
    return s.toStdString();
}

// The designed family if installed, else the closest sans family there is.
QString ResolveFamily(const AnsiString& name);
QFont MakeFont(const TFontSpec& spec);
QColor ToQColor(TColor color);

// Runs an event handler; an exception escaping it is shown in the
// application's exception dialog. False when one escaped.
bool GuardedCall(const std::function<void()>& handler);

// Runs a control's event, if one is bound, inside the exception guard, as
// the operator's actions do. False when an exception escaped.
template <class Event, class... Args>
bool FireEvent(const Event& event, Args&&... args)
{
    return GuardedCall([&] {
        if (event) event(std::forward<Args>(args)...);
    });
}

// A window message on its way to a form.
class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type Id();
    explicit WindowMessageEvent(const TMessage& message) : QEvent(Id()), Message(message) {}
    TMessage Message;
};

// The registry of living windows that PostMessage consults. The target
// receives WindowMessageEvents on its own thread.
HWND RegisterWindow(QObject* target);
// After it returns no message reaches the target any more.
void UnregisterWindow(HWND handle);
// Orders the reading of a posted message after its posting in a way thread
// checkers can see (Qt's own queue lock is invisible to them): the poster
// holds the same lock while it builds and queues the event.
void SyncWithPosters();

// Calls back after each resize of the watched widget; being a child of the
// given parent, it stops when that parent (a control's context) goes.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* watched, QObject* parent, std::function<void()> onResize);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> FOnResize;
};

}  // namespace vcl_qt
