// Forms and the application object.
#pragma once

#include "vcl/Controls.h"
#include "vcl/Messages.h"

#include <atomic>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

class QApplication;
class QObject;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
// Border icons, combined with |.
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;
enum TPosition { poDesigned, poScreenCenter };

// A top-level window. Its font ("MS Sans Serif" 11 px unless set) is the one
// every control on it uses unless the control sets its own.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);

    // The size of the area inside the border.
    void SetClientSize(int AWidth, int AHeight);
    int ClientWidth() const { return FClientWidth; }
    int ClientHeight() const { return FClientHeight; }

    // bsSingle and bsNone: the operator can't resize the window.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons value);

    // poScreenCenter: centred on the screen when first shown.
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value);

    // A form starts hidden. Showing brings the window to the front; the
    // first time, the focus goes to the first control in tab order.
    void SetVisible(bool value) override;

    // Closes the window as the operator's close does: runs OnClose inside the
    // exception guard with caFree for the main form and caHide for others;
    // an exception there or caNone abandons the close. The main form's close
    // (any other action) tells the application to end and leaves the window
    // on screen until it does; other forms hide, minimise or are freed once
    // the current handler has returned (caFree).
    void Close();
    TCloseEvent OnClose;
    // Frees the form once the current handler has returned.
    void Release();

    // The handle for PostMessage, valid from any thread until the form is
    // destroyed.
    HWND Handle() const { return FHandle; }
    // Runs each posted message on the window's thread, inside the exception
    // guard. The form's own version ignores every message.
    virtual void WndProc(TMessage& Message);

    // Saves a PNG image of the client area; false on failure.
    bool GrabToFile(const AnsiString& path) const;

private:
    void ApplyWindowFrame();

    struct TQtSide;
    std::unique_ptr<TQtSide> FQt;
    HWND FHandle = nullptr;
    AnsiString FCaption;
    int FClientWidth = 320;
    int FClientHeight = 240;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition FPosition = poDesigned;
    bool FShownOnce = false;
};

// Shows an exception: caption = the application's title, message = the
// exception's message with the full stop rule already applied.
using TExceptionPresenter = std::function<void(const AnsiString& Caption, const AnsiString& Message)>;

// The application: owns the forms (and anything else created with it as
// owner) and runs the message loop.
class TApplication : public TComponent {
public:
    // Uses the process's Qt application, creating one when there is none.
    TApplication();
    // The entry point's: the program's arguments and its name, which becomes
    // Qt's application name (the name the desktop and Qt's standard paths
    // know the program by).
    TApplication(int& argc, char** argv, const AnsiString& Name);
    // Shutdown(), then the Qt application if this object created it.
    ~TApplication() override;

    void Initialize() {}

    // The text of the taskbar button and the caption of the exception dialog.
    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }

    // Creates a form (or other component) with the application as owner; the
    // reference is set before the constructor runs, so code run by the
    // constructor may use it. The first form so created becomes the main
    // form. An exception escaping the constructor reaches the caller and
    // leaves the reference null.
    template <class T>
    void CreateForm(T*& Reference);

    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and processes messages until the application is
    // told to end.
    void Run();
    // Processes every pending event: posted window messages, timers and the
    // operator's input.
    void ProcessMessages();
    // As ProcessMessages, but first waits up to `Milliseconds` for an event
    // when none is pending: a loop that has nothing else to wait for sleeps
    // instead of spinning, and still answers at once.
    void WaitAndProcessMessages(int Milliseconds);
    // Marks the application as ending; the loop in Run ends once control
    // returns to it, so a handler inside ProcessMessages goes on until it
    // returns. A modal dialog open at the call (the exception dialog) ends
    // as if dismissed, so that the handler that opened it can return.
    // Callable from any thread.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The exception dialog: a message box with the title as caption, an error
    // icon and an OK button; the message gets a full stop when its last
    // character sorts after ".".
    void ShowException(const Exception& E);
    // Within a catch block: shows the exception being handled.
    void HandleException(TObject* Sender);
    // Replaces what shows the exception dialog (null: the message box);
    // returns the previous presenter.
    static TExceptionPresenter SetExceptionPresenter(TExceptionPresenter presenter);

    // Runs at exit before the owned components are destroyed, in the order
    // added.
    void AddExitHook(std::function<void()> hook);
    // At exit: every TThread is ended and joined (TThread::ShutdownAll), the
    // exit hooks run, then the owned components are destroyed, the last
    // added first. Runs once; the destructor calls it.
    void Shutdown();

private:
    friend class TForm;
    void Construct(int& argc, char** argv);
    void FormCreated(TForm* form);
    void FormDestroyed(TForm* form);

    QApplication* FOwnedQtApp = nullptr;
    AnsiString FTitle;
    TForm* FMainForm = nullptr;
    std::atomic<bool> FTerminated{false};
    bool FShutDown = false;
    std::vector<std::function<void()>> FExitHooks;
};

// The application object: set by the first TApplication constructed, cleared
// when it is destroyed.
extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& Reference)
{
    void* memory = ::operator new(sizeof(T));
    Reference = static_cast<T*>(memory);
    T* instance = nullptr;
    try {
        instance = new (memory) T(this);
    } catch (...) {
        Reference = nullptr;
        ::operator delete(memory);
        throw;
    }
    if constexpr (std::is_base_of_v<TForm, T>) FormCreated(instance);
}
