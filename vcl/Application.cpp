// The application object of vcl/Forms.h.
#include "vcl/Forms.h"
#include "vcl/QtSupport.h"
#include "vcl/Thread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <csignal>

using namespace vcl_qt;

TApplication* Application = nullptr;

namespace {

// The arguments of a Qt application made without the program's own: Qt
// keeps a reference to argc, so it must outlive the Qt application. The
// layer has no name of its own to give; the program gives its name.
int gArgc = 1;
char gArg0[] = "";
char* gArgv[] = {gArg0, nullptr};

TExceptionPresenter& Presenter()
{
    static TExceptionPresenter presenter;
    return presenter;
}

void MessageBoxPresenter(const AnsiString& caption, const AnsiString& message)
{
    QMessageBox box(QMessageBox::Critical, ToQ(caption), ToQ(message), QMessageBox::Ok);
    box.exec();
}

void Present(const AnsiString& caption, const Exception& e)
{
    AnsiString message = e.Message();
    // Bytes compare unsigned, as the 8-bit characters they are.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    if (Presenter())
        Presenter()(caption, message);
    else
        MessageBoxPresenter(caption, message);
}

// Within a catch block.
void PresentCurrent(const AnsiString& caption)
{
    try {
        throw;
    } catch (const Exception& e) {
        Present(caption, e);
    } catch (const std::exception& e) {
        Present(caption, Exception(e.what()));
    } catch (...) {
        Present(caption, Exception("Unknown exception"));
    }
}

// Each modal dialog runs its own event loop inside the handler that opened
// it, so the program cannot end while one is open: end them as if the
// operator had dismissed them.
void EndModalDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
}

}  // namespace

namespace vcl_qt {

bool GuardedCall(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        PresentCurrent(Application ? Application->Title() : AnsiString());
        return false;
    }
}

}  // namespace vcl_qt

TApplication::TApplication() : TComponent(nullptr)
{
    Construct(gArgc, gArgv);
}

TApplication::TApplication(int& argc, char** argv, const AnsiString& Name) : TComponent(nullptr)
{
    Construct(argc, argv);
    QCoreApplication::setApplicationName(ToQ(Name));
}

void TApplication::Construct(int& argc, char** argv)
{
    // Under a file-size limit (a job scheduler's, a container's) a write past
    // it raises SIGXFSZ, which would end the program with a line cut short.
    // Ignored, the write fails with EFBIG as on a full disk, which every
    // writer already handles.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    if (!QCoreApplication::instance()) FOwnedQtApp = new QApplication(argc, argv);
    // Closing the main form ends the program through Terminate, not Qt.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (!Application) Application = this;
}

TApplication::~TApplication()
{
    Shutdown();
    if (Application == this) Application = nullptr;
    delete FOwnedQtApp;
}

void TApplication::FormCreated(TForm* form)
{
    if (!FMainForm) FMainForm = form;
}

void TApplication::FormDestroyed(TForm* form)
{
    if (FMainForm == form) FMainForm = nullptr;
}

void TApplication::Run()
{
    if (FMainForm) FMainForm->Show();
    while (!FTerminated) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::WaitAndProcessMessages(int Milliseconds)
{
    if (Milliseconds <= 0) {
        ProcessMessages();
        return;
    }
    // Qt waits for events without a time limit: a timer of our own ends the
    // wait when nothing else does. One pass of the event loop then processes
    // everything pending, as ProcessMessages does.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(Milliseconds);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate()
{
    FTerminated = true;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (QThread::currentThread() == app->thread())
            EndModalDialogs();
        else
            QMetaObject::invokeMethod(app, EndModalDialogs, Qt::QueuedConnection);
        // Run may be waiting for events.
        if (QAbstractEventDispatcher* dispatcher = app->thread()->eventDispatcher()) dispatcher->wakeUp();
    }
}

void TApplication::ShowException(const Exception& E)
{
    Present(FTitle, E);
}

void TApplication::HandleException(TObject*)
{
    PresentCurrent(FTitle);
}

TExceptionPresenter TApplication::SetExceptionPresenter(TExceptionPresenter presenter)
{
    TExceptionPresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

void TApplication::AddExitHook(std::function<void()> hook)
{
    FExitHooks.push_back(std::move(hook));
}

void TApplication::Shutdown()
{
    if (FShutDown) return;
    FShutDown = true;
    // Threads first: they may use the components destroyed below.
    TThread::ShutdownAll();
    for (auto& hook : FExitHooks) hook();
    DestroyComponents();
    FMainForm = nullptr;
}
