#include "vcl/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: the signal handler writes a byte, the window's thread
// reads it through a socket notifier.
int gPipe[2] = {-1, -1};
QSocketNotifier* gNotifier = nullptr;
std::function<void()> gHandler;

const int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM};

// Async-signal-safe: write(2) only, errno kept.
void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
    errno = saved;
}

void Drain()
{
    char bytes[64];
    while (read(gPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void SetDisposition(bool caught)
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (caught) {
        action.sa_handler = OnSignal;
        // Back to the default action once caught: a window that never gets
        // to the event must not make the process unkillable by these.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
    } else {
        action.sa_handler = SIG_DFL;
    }
    for (int signal : TERMINATION_SIGNALS) sigaction(signal, &action, nullptr);
}

bool MakePipe()
{
    if (gPipe[0] >= 0) return true;
    return pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void Dispatch()
{
    Drain();
    // The handler may install another one.
    const std::function<void()> handler = gHandler;
    if (handler) handler();
}

}  // namespace

void OnTerminationSignal(std::function<void()> handler)
{
    gHandler = std::move(handler);
    if (!gHandler) {
        SetDisposition(false);
        return;
    }
    if (!MakePipe()) return;
    if (!gNotifier) {
        // A child of the Qt application: goes with it.
        gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(gNotifier, &QSocketNotifier::activated, Dispatch);
        QObject::connect(gNotifier, &QObject::destroyed, [] { gNotifier = nullptr; });
    }
    SetDisposition(true);
}
