// How gtest shows comm-port structures in a failed comparison.
#pragma once

#include "platform/Comm.h"

#include <ostream>

// gtest prints a DCB through this overload when an EXPECT_EQ on two of them fails. The char-sized
// fields are widened with int{} so they show as numbers rather than raw characters, and the
// one-bit flags print as 0 or 1.
inline void PrintTo(const DCB& d, std::ostream* os)
{
    *os << "{BaudRate " << d.BaudRate << ", ByteSize " << int{d.ByteSize} << ", Parity " << int{d.Parity}
        << ", StopBits " << int{d.StopBits} << ", fBinary " << d.fBinary << ", fParity " << d.fParity
        << ", fOutxCtsFlow " << d.fOutxCtsFlow << ", fOutxDsrFlow " << d.fOutxDsrFlow << ", fDtrControl "
        << d.fDtrControl << ", fDsrSensitivity " << d.fDsrSensitivity << ", fTXContinueOnXoff " << d.fTXContinueOnXoff
        << ", fOutX " << d.fOutX << ", fInX " << d.fInX << ", fErrorChar " << d.fErrorChar << ", fNull " << d.fNull
        << ", fRtsControl " << d.fRtsControl << ", fAbortOnError " << d.fAbortOnError << ", XonLim " << d.XonLim
        << ", XoffLim " << d.XoffLim << ", XonChar " << int{d.XonChar} << ", XoffChar " << int{d.XoffChar}
        << ", ErrorChar " << int{d.ErrorChar} << ", EofChar " << int{d.EofChar} << ", EvtChar " << int{d.EvtChar}
        << "}";
}

// The field names are left out, so a failure reads like the brace literal a test compares with,
// such as {1, 1, 0, 0, 1}.
inline void PrintTo(const COMMTIMEOUTS& t, std::ostream* os)
{
    *os << "{" << t.ReadIntervalTimeout << ", " << t.ReadTotalTimeoutMultiplier << ", " << t.ReadTotalTimeoutConstant
        << ", " << t.WriteTotalTimeoutMultiplier << ", " << t.WriteTotalTimeoutConstant << "}";
}
