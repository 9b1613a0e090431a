#include "vcl/Messages.h"

#include "vcl/QtSupport.h"

#include <QCoreApplication>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// Handles are never reused, so a stale handle can't reach a newer window.
std::mutex gWindowsMutex;
std::unordered_map<std::uintptr_t, QObject*> gWindows;
std::uintptr_t gLastHandle = 0;

}  // namespace

namespace vcl_qt {

QEvent::Type WindowMessageEvent::Id()
{
    static const QEvent::Type id = static_cast<QEvent::Type>(QEvent::registerEventType());
    return id;
}

HWND RegisterWindow(QObject* target)
{
    std::lock_guard lock(gWindowsMutex);
    const std::uintptr_t id = ++gLastHandle;
    gWindows.emplace(id, target);
    return reinterpret_cast<HWND>(id);
}

void UnregisterWindow(HWND handle)
{
    std::lock_guard lock(gWindowsMutex);
    gWindows.erase(reinterpret_cast<std::uintptr_t>(handle));
}

void SyncWithPosters()
{
    std::lock_guard lock(gWindowsMutex);
}

}  // namespace vcl_qt

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // The lock is held while posting so that the window can't be destroyed
    // between the look-up and the post; Qt deletes events still queued for
    // a destroyed receiver.
    std::lock_guard lock(gWindowsMutex);
    auto it = gWindows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    if (it == gWindows.end()) return FALSE;
    QCoreApplication::postEvent(it->second, new vcl_qt::WindowMessageEvent(TMessage{Msg, wParam, lParam, 0}));
    return TRUE;
}
