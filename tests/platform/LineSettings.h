// Every setting of a terminal line as the kernel holds it (termios2: flags,
// control characters and both rates of any value), read and set on any
// descriptor of the terminal; on a pseudo-terminal's master they are the
// slave side's. A test compares them whole to see that nothing was left
// changed. termios2's header cannot share a file with <termios.h>: include
// this only where <termios.h> is not.
#pragma once

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>
#include <optional>
#include <ostream>

struct LineSettings {
    termios2 tio{};

    friend bool operator==(const LineSettings& a, const LineSettings& b)
    {
        return std::memcmp(&a.tio, &b.tio, sizeof a.tio) == 0;
    }
};

inline std::optional<LineSettings> ReadLineSettings(int fd)
{
    LineSettings settings;
    if (ioctl(fd, TCGETS2, &settings.tio) != 0) return std::nullopt;
    return settings;
}

// Cooked as an interactive terminal (line editing, echo, signal and
// flow-control characters, output processing) at `rate`: its Bnnn code when
// it has one (`code`), BOTHER for any other.
inline bool CookLineAt(int fd, tcflag_t code, unsigned rate)
{
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | PARENB);
    tio.c_cflag |= CS8 | CREAD | HUPCL | code;
    tio.c_ispeed = rate;
    tio.c_ospeed = rate;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

inline void PrintTo(const LineSettings& s, std::ostream* os)
{
    const termios2& t = s.tio;
    *os << std::hex << "{iflag 0x" << t.c_iflag << ", oflag 0x" << t.c_oflag << ", cflag 0x" << t.c_cflag
        << ", lflag 0x" << t.c_lflag << ", line " << unsigned{t.c_line} << ", cc";
    for (cc_t c : t.c_cc) *os << ' ' << unsigned{c};
    *os << std::dec << ", ispeed " << t.c_ispeed << ", ospeed " << t.c_ospeed << "}";
}
