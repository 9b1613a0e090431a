/*
 * Adapts the layer's fonts, colours and resize callbacks to Qt. ResolveFamily picks an installed
 * family for a designed font name and remembers the choice, and MakeFont builds a QFont on it.
 * ToQColor maps the named system colours to the application palette and any other value to a plain
 * RGB colour. ResizeWatcher is an event filter that calls its function whenever the watched object
 * gets a resize event.
 */
#include "vcl/QtSupport.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <map>

namespace vcl_qt {

QString ResolveFamily(const AnsiString& name)
{
    // Keyed by the designed name, so each name searches the font database only once per process.
    static std::map<AnsiString, QString> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;

    const QStringList installed = QFontDatabase::families();
    QString family;
    // The designed fonts are bitmap sans fonts of old desktops; the first of
    // these that the machine has comes closest in look and metrics.
    const QStringList candidates{ToQ(name),   "Microsoft Sans Serif", "Liberation Sans", "Arial",
                                 "Helvetica", "DejaVu Sans",          "FreeSans",        "Noto Sans"};
    for (const QString& c : candidates) {
        if (installed.contains(c, Qt::CaseInsensitive)) {
            family = c;
            break;
        }
    }
    // Reached only when no candidate is installed.
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    cache.emplace(name, family);
    return family;
}

QFont MakeFont(const TFontSpec& spec)
{
    QFont font(ResolveFamily(spec.Name));
    font.setStyleHint(QFont::SansSerif);
    // A height of zero or less falls back to 11 pixels; a Height of -8, for example, gives 11.
    font.setPixelSize(spec.Height > 0 ? spec.Height : 11);
    font.setBold(spec.Bold);
    return font;
}

QColor ToQColor(TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Window);
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clHighlight:
        return palette.color(QPalette::Highlight);
    case clHighlightText:
        return palette.color(QPalette::HighlightedText);
    default:
        // Only the low 24 bits are kept and read as Qt's 0xRRGGBB; fromRgb leaves the colour
        // opaque.
        return QColor::fromRgb(static_cast<QRgb>(color) & 0xFFFFFFu);
    }
}

ResizeWatcher::ResizeWatcher(QObject* watched, QObject* parent, std::function<void()> onResize)
    : QObject(parent), FOnResize(std::move(onResize))
{
    watched->installEventFilter(this);
}

bool ResizeWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Resize) FOnResize();
    // False lets the resize event go on to the watched widget as well.
    return false;
}

}  // namespace vcl_qt
