/*
 * Implements top-level windows over a Qt widget. The window class hands the operator's close to
 * TForm::Close, and a separate message target receives messages posted to the form's handle and
 * runs WndProc on them. Border style, icons and client size are stored and applied together by
 * ApplyWindowFrame, while the position only takes effect on the first show. Freeing is deferred to
 * a zero-delay timer. The destructor unregisters the handle and drops the target before anything
 * else, so neither a queued message nor a pending release reaches a destroyed form.
 */
#include "vcl/Forms.h"

#include "vcl/QtSupport.h"
#include "vcl/RepaintPacer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

using namespace vcl_qt;

namespace {

// The window: the operator's close goes through the form's close handling.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* owner) : form(owner) {}
    TForm* form;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The form decides; Qt never closes the window on its own.
        event->ignore();
        // form is null once the form's destructor has run, while the window itself still exists.
        if (form) form->Close();
    }
};

// Receives the form's posted messages. Deleting it drops the ones still
// queued.
class MessageTarget : public QObject {
public:
    explicit MessageTarget(TForm* owner) : form(owner) {}
    TForm* form;

    bool event(QEvent* event) override
    {
        SyncWithPosters();
        if (event->type() != WindowMessageEvent::Id()) return QObject::event(event);
        TMessage message = static_cast<WindowMessageEvent*>(event)->Message;
        // The guard keeps an exception from WndProc out of Qt's event dispatch; the event counts
        // as handled either way.
        GuardedCall([&] { form->WndProc(message); });
        return true;
    }
};

}  // namespace

struct TForm::TQtSide {
    std::unique_ptr<MessageTarget> target;
};

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner), FQt(std::make_unique<TQtSide>())
{
    auto* window = new FormWindow(this);
    new RepaintPacer(window);
    SetWidget(window);
    // The base setter only records the hidden state, whereas the override would run the show logic
    // on a form not yet built.
    TControl::SetVisible(false);
    // An explicit font makes the form the source that its controls inherit from.
    SetFont(TFontSpec{});
    SetColor(clBtnFace);
    ApplyWindowFrame();
    // The target is made last and only then registered, so no posted message can arrive before the
    // form is fully built.
    FQt->target = std::make_unique<MessageTarget>(this);
    FHandle = RegisterWindow(FQt->target.get());
}

TForm::~TForm()
{
    // Unregistered first, so nothing new is posted while the target goes; dropping the target also
    // nulls the QPointer that a pending Release checks.
    UnregisterWindow(FHandle);
    FQt->target.reset();
    // The window lives on until the base destructor deletes it, so a close event in between must
    // not reach this half-destroyed form.
    if (auto* window = WidgetAs<FormWindow>()) window->form = nullptr;
    if (Application) Application->FormDestroyed(this);
}

void TForm::SetCaption(const AnsiString& value)
{
    FCaption = value;
    if (QWidget* w = Widget()) w->setWindowTitle(ToQ(value));
}

void TForm::SetClientSize(int AWidth, int AHeight)
{
    FClientWidth = AWidth;
    FClientHeight = AHeight;
    ApplyWindowFrame();
}

void TForm::SetBorderStyle(TFormBorderStyle value)
{
    FBorderStyle = value;
    ApplyWindowFrame();
}

void TForm::SetBorderIcons(TBorderIcons value)
{
    FBorderIcons = value;
    ApplyWindowFrame();
}

void TForm::SetPosition(TPosition value)
{
    // Only stored; SetVisible reads it on the first show.
    FPosition = value;
}

void TForm::ApplyWindowFrame()
{
    QWidget* w = Widget();
    if (!w) return;
    Qt::WindowFlags flags = Qt::Window;
    if (FBorderStyle == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (FBorderIcons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
        if (FBorderIcons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    }
    // Skipped when the flags are unchanged, since setWindowFlags hides the window and would make
    // it flicker on every size or style change.
    if (w->windowFlags() != flags) {
        const bool shown = w->isVisible();
        w->setWindowFlags(flags);  // hides the window
        if (shown) w->show();
    }
    // The limits are reset first because an earlier fixed style left the minimum and maximum at
    // the old size, which would clamp resize; a top-level QWidget's size excludes the frame, so it
    // is the client size.
    if (FBorderStyle == bsSizeable) {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(FClientWidth, FClientHeight);
    } else {
        w->setFixedSize(FClientWidth, FClientHeight);
    }
}

void TForm::SetVisible(bool value)
{
    TControl::SetVisible(value);
    QWidget* w = Widget();
    if (!w) return;
    if (!value) {
        w->hide();
        return;
    }
    const bool first = !FShownOnce;
    FShownOnce = true;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    auto centre = [&] {
        // move() places the frame; its size is known once the window shows.
        w->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, w->frameGeometry().size(),
                                    screen->availableGeometry())
                    .topLeft());
    };
    // Example: a poScreenCenter form that is shown, hidden and shown again is centred only the
    // first time.
    const bool centred = first && FPosition == poScreenCenter && screen;
    // Centring before the show as well keeps the window from first appearing at another place.
    if (centred) centre();
    w->show();
    if (centred) centre();
    // The offscreen platform (tests) can't raise and says so each time.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
    w->activateWindow();
    if (first) {
        // The focus starts on the first control in tab order.
        for (TWinControl* control : TabChain()) {
            // TabChain lists only controls that have a widget, so cw is never null here.
            QWidget* cw = control->Widget();
            if (cw->isEnabled() && cw->isVisible() && (cw->focusPolicy() & Qt::TabFocus)) {
                cw->setFocus();
                break;
            }
        }
    }
}

void TForm::Close()
{
    const bool isMain = Application && Application->MainForm() == this;
    // The default action the handler sees and may change.
    TCloseAction action = isMain ? caFree : caHide;
    if (!FireEvent(OnClose, this, action)) return;  // an exception abandons the close
    if (action == caNone) return;
    // For the main form every action except caNone ends the application, whatever the handler
    // chose.
    if (isMain) {
        // The window stays until the loop in Run has ended.
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        if (QWidget* w = Widget()) w->showMinimized();
        break;
    case caFree:
        Release();
        break;
    case caNone:
        break;
    }
}

void TForm::Release()
{
    // Not from here: the form may be inside one of its own handlers.
    QPointer<QObject> alive = FQt->target.get();
    // Example: Release called twice queues two deletions; the first deletes the form, whose
    // destructor resets the target, so the second finds alive null and does nothing.
    QTimer::singleShot(0, QCoreApplication::instance(), [alive, this] {
        if (alive) delete this;
    });
}

void TForm::WndProc(TMessage& Message)
{
    // Zero for every message; a derived form overrides this to handle its own.
    Message.Result = 0;
}

bool TForm::GrabToFile(const AnsiString& path) const
{
    QWidget* w = Widget();
    // False both when the widget is gone and when Qt cannot save the image.
    return w && w->grab().save(ToQ(path), "PNG");
}
