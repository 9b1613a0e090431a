// What the serial port object asks of the platform, seen through a comm
// layer that passes calls to the real one and can make one of them refuse.
#include "serial/COM.h"

#include "tests/platform/CommPrinters.h"
#include "tests/serial/MockCommLayer.h"
#include "tests/support/Descriptors.h"
#include "tests/support/PtyTracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;
using ::testing::Truly;

// com is declared last, so it is destroyed first, while layer and inUse still exist; tracker,
// declared first, outlives them all.
class TCOMCalls : public ::testing::Test {
protected:
    // Forwarding is set up before any test body runs, so every call reaches the real layer until a
    // test overrides it; NiceMock keeps those other calls from raising warnings.
    TCOMCalls() { layer.ForwardToReal(); }

    // Matches the handle of the port that is open.
    auto OpenedHandle()
    {
        // The nullptr check keeps a null handle from matching before any port has been recorded.
        return Truly([this](HANDLE h) { return h != nullptr && h == opened; });
    }

    // Records the handle the next CreateFileA gives.
    void RecordOpenedHandle()
    {
        // This newer ON_CALL replaces the forwarding for CreateFileA only: it passes the arguments
        // on to DefaultCommLayer() and keeps the result in `opened`. It must be set before Open.
        ON_CALL(layer, CreateFileA).WillByDefault([this](auto... a) {
            opened = DefaultCommLayer().CreateFileA(a...);
            return opened;
        });
    }

    PtyTracker tracker;
    NiceMock<MockCommLayer> layer;
    CommLayerInUse inUse{layer};
    HANDLE opened = nullptr;
    TCOM com{nullptr};
};

TEST_F(TCOMCalls, OpenSetsTheFixedLineAndTimeOutsAndKeepsTheRestOfTheState)
{
    RecordOpenedHandle();
    // The port reports settings other than the ones wanted, and values of its
    // own in the fields that must be kept.
    DCB reported;
    // Calls the real GetCommState, then overwrites both the fields Open must set and several it
    // must keep, so a kept field can be told apart from a reset one.
    ON_CALL(layer, GetCommState).WillByDefault([&](HANDLE h, DCB* dcb) {
        if (!DefaultCommLayer().GetCommState(h, dcb)) return FALSE;
        dcb->ByteSize = 7;
        dcb->Parity = EVENPARITY;
        dcb->StopBits = TWOSTOPBITS;
        dcb->fBinary = 0;
        dcb->fParity = 1;
        dcb->fOutxCtsFlow = 1;
        dcb->fOutxDsrFlow = 1;
        dcb->fDsrSensitivity = 1;
        dcb->fOutX = 1;
        dcb->fInX = 1;
        dcb->fNull = 1;
        dcb->fRtsControl = RTS_CONTROL_HANDSHAKE;
        dcb->fAbortOnError = 1;
        dcb->fDtrControl = DTR_CONTROL_DISABLE;
        dcb->fTXContinueOnXoff = 1;
        dcb->fErrorChar = 1;
        dcb->XonLim = 100;
        dcb->XoffLim = 200;
        dcb->XonChar = 0x21;
        dcb->XoffChar = 0x22;
        dcb->ErrorChar = 0x23;
        dcb->EofChar = 0x24;
        dcb->EvtChar = 0x25;
        // The copy is taken after the overwrite, so `expected` starts from exactly what Open was
        // shown.
        reported = *dcb;
        return TRUE;
    });
    DCB applied;
    ON_CALL(layer, SetCommState).WillByDefault([&](HANDLE h, const DCB* dcb) {
        applied = *dcb;
        return DefaultCommLayer().SetCommState(h, dcb);
    });
    COMMTIMEOUTS timeouts{};
    ON_CALL(layer, SetCommTimeouts).WillByDefault([&](HANDLE h, const COMMTIMEOUTS* t) {
        timeouts = *t;
        return DefaultCommLayer().SetCommTimeouts(h, t);
    });

    {
        // Within this scope each expectation must be met after the one before it; the queue sizes
        // and purge flags are matched exactly.
        InSequence order;
        EXPECT_CALL(layer, CreateFileA(StrEq(tracker.SlavePath()), GENERIC_READ | GENERIC_WRITE, 0u, nullptr,
                                       OPEN_EXISTING, 0u, nullptr));
        EXPECT_CALL(layer, SetupComm(OpenedHandle(), 512u, 512u));
        EXPECT_CALL(layer, GetCommState(OpenedHandle(), _));
        EXPECT_CALL(layer, SetCommState(OpenedHandle(), _));
        EXPECT_CALL(layer, GetCommTimeouts(OpenedHandle(), _));
        EXPECT_CALL(layer, SetCommTimeouts(OpenedHandle(), _));
        EXPECT_CALL(layer, PurgeComm(OpenedHandle(), PURGE_TXABORT | PURGE_RXABORT));
    }
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 56000));

    // Only the fields listed below may differ from the reported state; fDtrControl,
    // fTXContinueOnXoff, fErrorChar, XonLim, XoffLim and the five characters must pass through
    // unchanged.
    DCB expected = reported;
    expected.BaudRate = 56000;
    expected.ByteSize = 8;
    expected.Parity = NOPARITY;
    expected.StopBits = ONESTOPBIT;
    expected.fBinary = 1;
    expected.fParity = 0;
    expected.fOutxCtsFlow = 0;
    expected.fOutxDsrFlow = 0;
    expected.fDsrSensitivity = 0;
    expected.fOutX = 0;
    expected.fInX = 0;
    expected.fNull = 0;
    expected.fRtsControl = RTS_CONTROL_DISABLE;
    expected.fAbortOnError = 0;
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(timeouts, (COMMTIMEOUTS{1, 1, 0, 0, 1}));

    // Close ends the transfers on the port while it is still open, then
    // releases it (one descriptor).
    const std::size_t descriptors = OpenDescriptorCount();
    std::size_t descriptorsAtPurge = 0;
    // Declared after Open, this expectation is newer than the one in the sequence, so gmock
    // matches Close's purge against it; it counts the open descriptors at the moment of the purge.
    EXPECT_CALL(layer, PurgeComm(OpenedHandle(), PURGE_TXABORT | PURGE_RXABORT)).WillOnce([&](HANDLE h, DWORD f) {
        descriptorsAtPurge = OpenDescriptorCount();
        return DefaultCommLayer().PurgeComm(h, f);
    });
    com.Close();
    EXPECT_EQ(descriptorsAtPurge, descriptors) << "released before its transfers were ended";
    EXPECT_EQ(OpenDescriptorCount(), descriptors - 1) << "not released";
}

TEST_F(TCOMCalls, SetBaudRateOnAnOpenPortChangesOnlyTheRate)
{
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    const std::size_t descriptors = OpenDescriptorCount();

    DCB reported;
    DCB applied;
    // WillOnce makes exactly one state read and one write the whole of SetBaudRate, and the
    // Times(0) below rules out reopening the port.
    EXPECT_CALL(layer, GetCommState).WillOnce([&](HANDLE h, DCB* dcb) {
        const BOOL ok = DefaultCommLayer().GetCommState(h, dcb);
        reported = *dcb;
        return ok;
    });
    EXPECT_CALL(layer, SetCommState).WillOnce([&](HANDLE h, const DCB* dcb) {
        applied = *dcb;
        return DefaultCommLayer().SetCommState(h, dcb);
    });
    EXPECT_CALL(layer, CreateFileA).Times(0);
    com.SetBaudRate(9600);
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the port was released";

    DCB expected = reported;
    expected.BaudRate = 9600;
    EXPECT_EQ(applied, expected);
    // The tracker reports the line at 9600, so the rate reached the terminal and not just the
    // call.
    EXPECT_EQ(tracker.LineSpeed(), 9600u);
    ::testing::Mock::VerifyAndClearExpectations(&layer);
}

TEST_F(TCOMCalls, SetBaudRateLeavesThePortAloneWhenItsStateCannotBeRead)
{
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    // With the state unreadable there is nothing to change the rate in, so no write may follow and
    // the line keeps 115200.
    EXPECT_CALL(layer, GetCommState).WillOnce(Return(FALSE));
    EXPECT_CALL(layer, SetCommState).Times(0);
    com.SetBaudRate(9600);
    EXPECT_EQ(tracker.LineSpeed(), 115200u);
}

// One way Open can fail: `call` names the refused platform call and becomes the test name, and
// `refuse` installs an ON_CALL that returns FALSE for it.
struct Refusal {
    const char* call;
    void (*refuse)(MockCommLayer&);
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.call << " refused";
}

class TCOMRefusal : public TCOMCalls, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TCOMRefusal, ClosesThePortAgainAndFailsOpen)
{
    GetParam().refuse(layer);
    const std::size_t descriptors = OpenDescriptorCount();

    EXPECT_FALSE(com.Open(tracker.SlavePath(), 115200));

    // Closed: released, nothing more reaches the platform, and the port is free.
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    ::testing::Mock::VerifyAndClearExpectations(&layer);
    // Forwarding is set again after the refusal, so the second port below opens through the real
    // layer.
    layer.ForwardToReal();
    EXPECT_CALL(layer, WriteFile).Times(0);
    const BYTE b = 1;
    // A port whose Open failed refuses writes without ever reaching WriteFile.
    EXPECT_FALSE(com.WriteByte(&b));
    TCOM other(nullptr);
    // Opening the same path again succeeds, so the failed Open left the terminal free.
    EXPECT_TRUE(other.Open(tracker.SlavePath(), 115200));
}

INSTANTIATE_TEST_SUITE_P(
    StateCalls, TCOMRefusal,
    ::testing::Values(
        Refusal{"GetCommState", [](MockCommLayer& l) { ON_CALL(l, GetCommState).WillByDefault(Return(FALSE)); }},
        Refusal{"SetCommState", [](MockCommLayer& l) { ON_CALL(l, SetCommState).WillByDefault(Return(FALSE)); }},
        Refusal{"SetCommTimeouts", [](MockCommLayer& l) { ON_CALL(l, SetCommTimeouts).WillByDefault(Return(FALSE)); }}),
    [](const auto& info) { return std::string(info.param.call); });

// No expectations: any platform call fails the test.
TEST(TCOMClosed, MakesNoPlatformCallAtAll)
{
    // StrictMock fails the test on any call; with no expectations set, a closed TCOM, including
    // its destructor at the closing brace, must call nothing.
    StrictMock<MockCommLayer> layer;
    CommLayerInUse inUse(layer);
    {
        TCOM com(nullptr);
        com.Close();
        com.Purge();
        com.SetBaudRate(9600);
        EXPECT_EQ(com.BytesAvailable(), 0);
        EXPECT_EQ(com.ReadByte(), 0);
        const BYTE b = 1;
        EXPECT_FALSE(com.WriteByte(&b));
        BYTE buffer[2] = {};
        // 5 is a sentinel: Read on a closed port must leave the count untouched.
        DWORD count = 5;
        EXPECT_FALSE(com.Read(buffer, sizeof buffer, &count));
        EXPECT_EQ(count, 5u);
    }
}

}  // namespace
