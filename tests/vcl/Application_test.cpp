// The application object: form creation, the message loop and how closing
// the main form ends it, the order of things at exit.
#include "tests/support/GuiTestSupport.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/Thread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using Log = std::vector<std::string>;

// Linear search: true if `entry` appears anywhere in the log, whatever its position.
bool Contains(const Log& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Ends a Run that would otherwise hang, and fails the test.
class Watchdog {
public:
    // A single-shot 20 s timer on this thread's event loop: it fires only while a loop runs,
    // records a failure and calls Terminate so Run can return. Destroying the watchdog at the end
    // of the test stops the timer.
    Watchdog()
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [] {
            ADD_FAILURE() << "Run did not end";
            Application->Terminate();
        });
        FTimer.start(20000);
    }

private:
    QTimer FTimer;
};

// Runs a step once the current handler has returned to a message loop.
void Later(std::function<void()> step)
{
    // A zero-delay timer owned by the application object is queued and runs on the next pass of
    // whichever event loop is running, never inside the current call.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(step));
}

// ---- Creating forms

struct SelfAwareForm : TForm {
    static SelfAwareForm* Reference;
    // The comparison runs in the member initializer, so it is true only if CreateForm stored the
    // new object into the reference before the constructor ran.
    explicit SelfAwareForm(TComponent* owner) : TForm(owner), referenceSetFirst(Reference == this) {}
    bool referenceSetFirst;
};
SelfAwareForm* SelfAwareForm::Reference = nullptr;

struct BrokenForm : TForm {
    explicit BrokenForm(TComponent* owner) : TForm(owner)
    {
        new TButton(this);  // freed with the half-built form
        // The throw comes after TForm is built and the button has been added to it, so the form's
        // own cleanup must remove both.
        throw Exception("broken resource");
    }
};

TEST(CreateForm, FirstFormBecomesMainAndTheReferenceIsSetBeforeItsConstructorRuns)
{
    SelfAwareForm::Reference = nullptr;
    Application->CreateForm(SelfAwareForm::Reference);
    SelfAwareForm* first = SelfAwareForm::Reference;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->referenceSetFirst);
    EXPECT_EQ(Application->MainForm(), first);
    EXPECT_EQ(first->Owner(), Application);

    // A second CreateForm leaves MainForm as it was: only the first form becomes main.
    SelfAwareForm* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), first);
    // Deleting the main form clears the application's MainForm.
    delete first;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(CreateForm, ExceptionInTheConstructorReachesTheCaller)
{
    BrokenForm* form = nullptr;
    const int before = Application->ComponentCount();
    EXPECT_THROW(Application->CreateForm(form), Exception);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    // An unchanged count shows the half-built form was taken out of the application's components
    // again.
    EXPECT_EQ(Application->ComponentCount(), before);
}

// ---- Closing the main form

class MainForm : public TForm {
public:
    static constexpr UINT WM_PLEASE_CLOSE = WM_USER + 7;

    explicit MainForm(TComponent* owner) : TForm(owner)
    {
        SetClientSize(200, 100);
        // For the main form the action passed in is caFree. While failCloses is positive, each
        // close throws and counts it down by one.
        OnClose = [this](TObject* sender, TCloseAction& action) {
            EXPECT_EQ(sender, this);
            EXPECT_EQ(action, caFree);
            log.push_back("OnClose");
            if (failCloses > 0) {
                --failCloses;
                throw Exception("Unable to write to .\\viewer.ini");
            }
        };
        // A handler that lets the window process messages until told to stop,
        // as the acquisition loop does.
        loopButton = new TButton(this);
        loopButton->SetParent(this);
        // Clicking enters a nested loop that keeps dispatching messages, so a close can arrive
        // while this handler is still on the stack.
        loopButton->OnClick = [this](TObject*) {
            log.push_back("loop begins");
            while (!stop) Application->ProcessMessages();
            log.push_back("loop ends");
        };
    }

    // The posted message reaches Close from message dispatch, that is, from inside whatever loop
    // pulled it, here the button's nested loop.
    void WndProc(TMessage& message) override
    {
        if (message.Msg == WM_PLEASE_CLOSE)
            Close();
        else
            TForm::WndProc(message);
    }

    Log log;
    bool stop = false;
    int failCloses = 0;
    TButton* loopButton;
};

TEST(MainFormClose, WithoutAHandlerRunningEndsRun)
{
    Watchdog watchdog;
    MainForm* form = nullptr;
    Application->CreateForm(form);
    // The operator's close of the window.
    Later([&] { form->Widget()->close(); });
    // Closing the main form with no handler running ends Run; the log then shows OnClose once.
    Application->Run();
    EXPECT_EQ(form->log, Log{"OnClose"});
    EXPECT_TRUE(Application->Terminated());
    // Still on screen: the window goes when the application destroys it.
    EXPECT_TRUE(form->Widget()->isVisible());
}

TEST(MainFormClose, DuringProcessMessagesRunsOnCloseAtOnceAndEndsRunWhenTheHandlerReturns)
{
    Watchdog watchdog;
    MainForm* form = nullptr;
    Application->CreateForm(form);

    // Polls itself forward until OnClose has run inside the nested loop. The application is then
    // terminated, yet Run cannot return until the click handler exits, so a second close runs
    // OnClose again.
    std::function<void()> whileLooping = [&] {
        if (!Contains(form->log, "OnClose")) {
            Later(whileLooping);
            return;
        }
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(form->Widget()->isVisible());
        // The window keeps working: each further close repeats OnClose.
        form->Widget()->close();
        form->log.push_back("still running");
        form->stop = true;
    };
    // Order: post the close, queue the poll, then enter the nested loop. The loop dispatches the
    // close, the poll sets `stop`, the handler returns, and only then does Run return.
    Later([&] {
        PostMessage(form->Handle(), MainForm::WM_PLEASE_CLOSE, 0, 0);
        Later(whileLooping);
        form->loopButton->Click();
    });
    Application->Run();
    form->log.push_back("Run returned");

    EXPECT_EQ(form->log, (Log{"loop begins", "OnClose", "OnClose", "still running", "loop ends", "Run returned"}));
}

TEST(MainFormClose, ExceptionInOnCloseAbandonsTheClose)
{
    Watchdog watchdog;
    MainForm* form = nullptr;
    Application->CreateForm(form);
    form->failCloses = 1;
    // The first Close throws inside OnClose: the exception is shown, termination is abandoned, and
    // the second, successful Close ends Run.
    Later([&] {
        form->Close();
        form->log.push_back(Application->Terminated() ? "terminated" : "not terminated");
        Later([&] { form->Close(); });
    });
    Application->Run();
    EXPECT_EQ(form->log, (Log{"OnClose", "not terminated", "OnClose"}));
    // The shown text is the exception's message with a full stop appended.
    EXPECT_EQ(ShownExceptions(), std::vector<std::string>{"Unable to write to .\\viewer.ini."});
}

TEST(MainFormClose, TerminateEndsTheExceptionDialogOpenAndRunWithIt)
{
    Watchdog watchdog;
    MainForm* form = nullptr;
    Application->CreateForm(form);
    form->failCloses = 1;
    // The real dialog: a modal message box with its own event loop.
    const TExceptionPresenter recorder = TApplication::SetExceptionPresenter(nullptr);
    // Polls until the modal box is open, then calls Terminate. This must close the dialog so that
    // Close returns and "close returned" is logged.
    std::function<void()> whileTheDialogIsOpen = [&] {
        if (!QApplication::activeModalWidget()) {
            Later(whileTheDialogIsOpen);
            return;
        }
        form->log.push_back("dialog open");
        Application->Terminate();
        // Hang guard: a dialog left open would keep Run from ever ending.
        QTimer::singleShot(10000, QCoreApplication::instance(), [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
    };
    Later([&] {
        Later(whileTheDialogIsOpen);
        form->Close();
        form->log.push_back("close returned");
    });
    Application->Run();
    TApplication::SetExceptionPresenter(recorder);

    EXPECT_EQ(form->log, (Log{"OnClose", "dialog open", "close returned"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- Closing other forms

struct CountedForm : TForm {
    CountedForm(TComponent* owner, int* destroyed) : TForm(owner), destroyed(destroyed) {}
    ~CountedForm() override { ++*destroyed; }
    int* destroyed;
};

TEST(FormClose, ActionsOfAFormThatIsNotTheMainForm)
{
    struct Case {
        const char* name;
        // Empty means the handler leaves the action as the form received it.
        std::optional<TCloseAction> set;  // none: keep what the form got
        bool visible, minimized, freed;
    };
    const std::vector<Case> cases = {
        {"default (hide)", std::nullopt, false, false, false},
        {"caNone", caNone, true, false, false},
        {"caMinimize", caMinimize, true, true, false},
        {"caFree", caFree, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        auto* form = new CountedForm(Application, &destroyed);
        // A form that is not the main form receives caHide as its default action.
        form->OnClose = [&](TObject*, TCloseAction& action) {
            EXPECT_EQ(action, caHide);
            if (c.set) action = *c.set;
        };
        form->Show();
        QWidget* window = form->Widget();
        form->Close();
        // A freed form is destroyed only later, from the event loop; ProcessMessages below lets
        // that happen.
        EXPECT_EQ(destroyed, 0);  // never inside the close
        Application->ProcessMessages();
        EXPECT_EQ(destroyed, c.freed ? 1 : 0);
        EXPECT_FALSE(Application->Terminated());
        if (!c.freed) {
            EXPECT_EQ(window->isVisible(), c.visible);
            EXPECT_EQ(window->isMinimized(), c.minimized);
            // Forms not freed by their close action are deleted here so each case starts fresh.
            delete form;
        }
    }
}

// ---- Waiting for messages

struct PostedCounter : TForm {
    static constexpr UINT WM_COUNTED = WM_USER + 7;
    using TForm::TForm;
    void WndProc(TMessage& message) override
    {
        if (message.Msg == WM_COUNTED)
            ++counted;
        else
            TForm::WndProc(message);
    }
    int counted = 0;
};

TEST(WaitAndProcessMessages, AMessagePostedDuringTheWaitEndsItAndIsHandled)
{
    using namespace std::chrono_literals;
    auto* form = new PostedCounter(Application);
    // Handle creates the native window; the ProcessMessages that follows drains whatever the
    // creation queued, before the timed part starts.
    const HWND handle = form->Handle();
    Application->ProcessMessages();
    std::thread poster([handle] {
        std::this_thread::sleep_for(20ms);
        PostMessage(handle, PostedCounter::WM_COUNTED, 0, 0);
    });
    // Some other event may end a wait first; a call that did not wait at
    // all would be made thousands of times before the message comes.
    const auto start = std::chrono::steady_clock::now();
    int calls = 0;
    while (form->counted == 0 && std::chrono::steady_clock::now() - start < 30s) {
        Application->WaitAndProcessMessages(60000);
        ++calls;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    poster.join();
    EXPECT_EQ(form->counted, 1);
    // The message comes after about 20 ms, so calls that really wait stay well under 20; calls
    // that do not wait would run thousands of times.
    EXPECT_LE(calls, 20);
    EXPECT_LT(waited, 30s) << "the message, not the time, ended the wait";
    delete form;
}

TEST(WaitAndProcessMessages, WithNothingPendingItSleepsUpToItsTimeAndReturns)
{
    using namespace std::chrono_literals;
    auto* form = new PostedCounter(Application);
    PostMessage(form->Handle(), PostedCounter::WM_COUNTED, 0, 0);
    // With 0 ms it handles what is already pending and returns without waiting.
    Application->WaitAndProcessMessages(0);
    EXPECT_EQ(form->counted, 1) << "0 ms: processes what is pending, as ProcessMessages";

    // 10 ms waits for 200 ms: about 20 calls; a call that did not wait
    // would return thousands of times.
    int calls = 0;
    const auto until = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < until) {
        Application->WaitAndProcessMessages(10);
        ++calls;
    }
    // 200 ms at 10 ms per call is about 20 calls; 100 leaves room for early wake-ups.
    EXPECT_LE(calls, 100);
    delete form;
}

// ---- The program

TEST(Program, TheEntryPointGivesTheName)
{
    const QString before = QCoreApplication::applicationName();
    int argc = 1;
    char arg0[] = "renamed-binary";
    char* argv[] = {arg0, nullptr};
    {
        // The name comes from the third argument, not argv[0]: here "renamed-binary" must not
        // become the application name.
        TApplication program(argc, argv, "q7300-viewer");
        EXPECT_EQ(QCoreApplication::applicationName(), "q7300-viewer");
    }
    // The application name is process-wide, so it is put back for the tests that follow.
    QCoreApplication::setApplicationName(before);
}

// ---- Exit

struct Logged : TComponent {
    Logged(TComponent* owner, Log& log, std::string name) : TComponent(owner), log(log), name(std::move(name)) {}
    // Logs its name on destruction, so the log records the order in which components are freed.
    ~Logged() override { log.push_back(name); }
    Log& log;
    std::string name;
};

class SpinningThread : public TThread {
public:
    explicit SpinningThread(Log& log) : TThread(false), log(log) {}
    ~SpinningThread() override { Shutdown(); }

protected:
    void Execute() override
    {
        started = true;
        while (!Terminated() && ParkWhileSuspended()) std::this_thread::yield();
        log.push_back("thread ended");
    }

public:
    std::atomic<bool> started{false};

private:
    Log& log;
};

TEST(Shutdown, ThreadsEndThenHooksRunThenComponentsGoLastAddedFirst)
{
    Log log;
    SpinningThread thread(log);
    thread.Start();
    // Waits until Execute is running, so the shutdown has to stop a live thread, not one that
    // never started.
    ASSERT_TRUE(ProcessMessagesUntil([&] { return thread.started.load(); }));
    new Logged(Application, log, "form");
    new Logged(Application, log, "port");
    Application->AddExitHook([&] { log.push_back("hook"); });

    // Traced order: the thread is stopped first, then exit hooks run, then owned components are
    // destroyed last-added first, so "port" comes before "form".
    Application->Shutdown();
    EXPECT_EQ(log, (Log{"thread ended", "hook", "port", "form"}));
    EXPECT_EQ(Application->ComponentCount(), 0);
    // A second Shutdown adds nothing to the log: the thread, hook and components were all handled
    // by the first.
    Application->Shutdown();
    EXPECT_EQ(log.size(), 4u);
}

}  // namespace
