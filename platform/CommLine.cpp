// termios2 lets the line take any rate (BOTHER); standard rates still go as
// their Bnnn code. Only this file sees <asm/termbits.h>.
#include "platform/CommLine.h"

#include <asm/termbits.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/ioctl.h>

namespace {

struct StandardRate {
    DWORD rate;
    tcflag_t code;
};

// Searched linearly by RateCode; a rate missing here still works, through BOTHER.
constexpr StandardRate STANDARD_RATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// An exact match gives its Bnnn code; any other rate, e.g. 250000, gives BOTHER, and the kernel
// then takes the number from c_ispeed and c_ospeed.
tcflag_t RateCode(DWORD rate)
{
    for (const StandardRate& standard : STANDARD_RATES) {
        if (standard.rate == rate) return standard.code;
    }
    return BOTHER;
}

// The default covers 8; Acceptable has already refused any size outside 5 to 8 before CommSetLine
// calls this.
tcflag_t SizeFlag(BYTE byteSize)
{
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Masks the size field out of c_cflag; CS8 falls to the default.
BYTE ByteSizeOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

bool Acceptable(const DCB& dcb)
{
    // The rate travels as a signed 32-bit number: above INT_MAX it was negative.
    if (dcb.BaudRate == 0 || dcb.BaudRate > static_cast<DWORD>(INT_MAX)) return false;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
    // A parity beyond SPACEPARITY has no case in CommSetLine's switch.
    if (dcb.Parity > SPACEPARITY) return false;
    // Any other stop-bit code, such as one and a half bits, is refused.
    if (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS) return false;
    // A terminal has no DSR flow control or sensitivity, cannot drop zero
    // bytes, toggle RTS around a transmission or stop on a line error.
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fNull || dcb.fAbortOnError) return false;
    // RTS handshake stays allowed: CommSetLine maps it to CRTSCTS.
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE) return false;
    return true;
}

// Modem control lines: a pseudo-terminal has none, which is not an error.
bool NoModemLines(int error)
{
    return error == ENOTTY || error == EINVAL;
}

bool SetModemLine(int fd, int line, bool on)
{
    // TIOCMBIS raises and TIOCMBIC drops only the bits in `line`; a device without modem lines
    // counts as success.
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    return NoModemLines(errno);
}

}  // namespace

bool CommGetLine(int fd, DCB& dcb)
{
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;

    // The rate reported is the output speed; a split input speed is not reflected.
    dcb.BaudRate = tio.c_ospeed;
    dcb.ByteSize = ByteSizeOf(tio.c_cflag);
    if (!(tio.c_cflag & PARENB)) {
        dcb.Parity = NOPARITY;
    } else if (tio.c_cflag & CMSPAR) {
        // CMSPAR makes the parity bit fixed: with PARODD it is always 1 (mark), without it always
        // 0 (space).
        dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    } else {
        dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    // Always binary, matching the raw line CommSetLine sets.
    dcb.fBinary = 1;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    dcb.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.fNull = 0;
    dcb.fAbortOnError = 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);

    int lines = 0;
    // Where the device has modem lines, DTR and RTS report their levels; a pseudo-terminal reports
    // both enabled; any other failure fails the call.
    if (ioctl(fd, TIOCMGET, &lines) == 0) {
        dcb.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    } else if (NoModemLines(errno)) {
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    } else {
        return false;
    }
    // Hardware flow control outranks the RTS level just read.
    if (tio.c_cflag & CRTSCTS) dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    return true;
}

bool CommSetLine(int fd, const DCB& dcb)
{
    if (!Acceptable(dcb)) {
        errno = EINVAL;
        return false;
    }
    // Kept to roll back to if a modem line cannot be set.
    termios2 former{};
    if (ioctl(fd, TCGETS2, &former) != 0) return false;

    termios2 tio = former;
    // Clears every input translation, stripping and break/parity marking so bytes arrive
    // unchanged, then adds back only the three flags the DCB controls.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL
                                          | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
    if (dcb.fParity) tio.c_iflag |= INPCK;
    if (dcb.fOutX) tio.c_iflag |= IXON;
    if (dcb.fInX) tio.c_iflag |= IXOFF;
    // No output processing, echo, canonical lines or signal characters.
    tio.c_oflag = 0;
    tio.c_lflag = 0;

    // CBAUD must be cleared before the rate code is ORed in; a zero CIBAUD makes input follow
    // output.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // CREAD turns the receiver on; CLOCAL ignores the modem status lines.
    tio.c_cflag |= CREAD | CLOCAL | SizeFlag(dcb.ByteSize);
    if (dcb.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
    switch (dcb.Parity) {
    case ODDPARITY:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        tio.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // Either CTS flow or RTS handshake sets CRTSCTS, which governs both lines together.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
    // Input speed follows the output speed (CIBAUD left 0).
    tio.c_cflag |= RateCode(dcb.BaudRate);
    // Used by the kernel when the code is BOTHER: 250000 gives BOTHER with both speeds 250000.
    tio.c_ispeed = dcb.BaudRate;
    tio.c_ospeed = dcb.BaudRate;

    // A read returns what is waiting, at once; the port code waits with poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

    if (ioctl(fd, TCSETS2, &tio) != 0) return false;

    bool linesSet = true;
    // Under RTS handshake the line is left to the kernel's flow control.
    if (dcb.fRtsControl == RTS_CONTROL_DISABLE || dcb.fRtsControl == RTS_CONTROL_ENABLE) {
        linesSet = SetModemLine(fd, TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
    }
    // DTR is tried only after RTS succeeded.
    if (linesSet) linesSet = SetModemLine(fd, TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE);
    if (!linesSet) {
        // Saved because the rollback ioctl may overwrite errno.
        const int error = errno;
        // Rolls back the termios2 settings only; a modem line already switched stays as set.
        ioctl(fd, TCSETS2, &former);
        errno = error;
        return false;
    }
    return true;
}

// Guarantees the opaque buffer holds a termios2 here, so the memcpy calls stay in bounds.
static_assert(sizeof(termios2) <= sizeof(CommLineSnapshot::termios));

bool CommSaveLine(int fd, CommLineSnapshot& snapshot)
{
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    std::memcpy(snapshot.termios, &tio, sizeof tio);
    // False on a pseudo-terminal; CommRestoreLine then leaves the modem lines alone.
    snapshot.hasModemLines = ioctl(fd, TIOCMGET, &snapshot.modemLines) == 0;
    return true;
}

bool CommRestoreLine(int fd, const CommLineSnapshot& snapshot)
{
    termios2 tio{};
    std::memcpy(&tio, snapshot.termios, sizeof tio);
    // Modem lines are restored even when this fails; the result reports any failure.
    bool restored = ioctl(fd, TCSETS2, &tio) == 0;
    // Only a line that differs is set: the other one is left without a glitch.
    int lines = 0;
    if (snapshot.hasModemLines && ioctl(fd, TIOCMGET, &lines) == 0) {
        for (const int line : {TIOCM_RTS, TIOCM_DTR}) {
            if ((lines & line) == (snapshot.modemLines & line)) continue;
            // SetModemLine comes first so the && never skips it after an earlier failure.
            restored = SetModemLine(fd, line, (snapshot.modemLines & line) != 0) && restored;
        }
    }
    return restored;
}

bool CommFlushQueues(int fd, bool input, bool output)
{
    // Nothing to discard: succeeds without a system call.
    if (!input && !output) return true;
    // Both flags give TCIOFLUSH; input only TCIFLUSH; output only TCOFLUSH.
    const int which = (input && output) ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ioctl(fd, TCFLSH, which) == 0;
}
