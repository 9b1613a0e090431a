#include "platform/CommOwnTerminal.h"

#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// On a terminal (not a pseudo-terminal's master) the kernel gives the
// session only to a process whose controlling terminal it is.
bool IsControllingTerminal(int fd)
{
    pid_t session = 0;
    return ioctl(fd, TIOCGSID, &session) == 0 && session == getsid(0);
}

// The terminal device `fd` reaches: the kernel resolves /dev/tty and
// /dev/console to the terminal they stand for; where it cannot, the device
// node's own number.
std::optional<unsigned long long> TerminalDevice(int fd)
{
    if (isatty(fd) != 1) return std::nullopt;
    unsigned int device = 0;
    if (ioctl(fd, TIOCGDEV, &device) == 0) return device;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
    return status.st_rdev;
}

}  // namespace

bool IsOwnTerminal(int fd)
{
    const std::optional<unsigned long long> device = TerminalDevice(fd);
    if (!device) return false;
    if (IsControllingTerminal(fd)) return true;
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (TerminalDevice(standard) == device) return true;
    }
    return false;
}
