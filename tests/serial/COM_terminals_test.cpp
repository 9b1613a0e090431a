// The serial port object and the terminals it opens: a port it closes has
// every setting it had before.
#include "serial/COM.h"

#include "tests/platform/LineSettings.h"
#include "tests/serial/MockCommLayer.h"
#include "tests/support/PtyTracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ::testing::NiceMock;
using ::testing::Return;

// How a test uses the port before it goes: whether it is open afterwards.
using PortUse = bool (*)(TCOM& com, MockCommLayer& layer, const std::string& port);
// How the port goes: closed, or the object destroyed.
using PortEnd = void (*)(std::optional<TCOM>& com);

struct RestoreCase {
    const char* name;
    tcflag_t code;  // the line's rate before: its Bnnn code, BOTHER for any other
    unsigned rate;
    PortUse use;
    PortEnd end;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class TCOMRestore : public ::testing::TestWithParam<RestoreCase> {
protected:
    TCOMRestore() { layer.ForwardToReal(); }

    std::optional<LineSettings> Line() const { return ReadLineSettings(tracker.MasterFd()); }

    PtyTracker tracker;
    NiceMock<MockCommLayer> layer;  // passes every call to the real layer unless a case says otherwise
    CommLayerInUse inUse{layer};
    std::optional<TCOM> com{std::in_place, nullptr};
};

TEST_P(TCOMRestore, AClosedPortHasEverySettingItHadBefore)
{
    const RestoreCase& c = GetParam();
    ASSERT_TRUE(CookLineAt(tracker.MasterFd(), c.code, c.rate));
    const std::optional<LineSettings> before = Line();
    ASSERT_TRUE(before);

    if (c.use(*com, layer, tracker.SlavePath())) {
        EXPECT_NE(Line(), before) << "the port's own settings were not applied";
    }
    c.end(com);
    EXPECT_EQ(Line(), before);
    ::testing::Mock::VerifyAndClearExpectations(&layer);
    layer.ForwardToReal();

    // Free again, and another open and close leaves it as it was too.
    TCOM other(nullptr);
    EXPECT_TRUE(other.Open(tracker.SlavePath(), 9600));
    other.Close();
    EXPECT_EQ(Line(), before);
}

bool OpenAt115200(TCOM& com, MockCommLayer&, const std::string& port) { return com.Open(port, 115200); }

void CloseIt(std::optional<TCOM>& com) { com->Close(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TCOMRestore,
    ::testing::Values(
        RestoreCase{"Cooked38400Closed", B38400, 38400, OpenAt115200, CloseIt},
        RestoreCase{"CookedAtACustomRateObjectDestroyed", BOTHER, 12345, OpenAt115200,
                    [](std::optional<TCOM>& com) { com.reset(); }},
        RestoreCase{"RateChangedWhileOpen", B38400, 38400,
                    [](TCOM& com, MockCommLayer&, const std::string& port) {
                        if (!com.Open(port, 115200)) return false;
                        com.SetBaudRate(56000);
                        return true;
                    },
                    CloseIt},
        RestoreCase{"ReopenedUnderTheSameName", BOTHER, 12345,
                    [](TCOM& com, MockCommLayer&, const std::string& port) {
                        return com.Open(port, 115200) && com.Open(port, 57600);
                    },
                    CloseIt},
        RestoreCase{"OpenRefusedAfterTheLineWasSet", B38400, 38400,
                    [](TCOM& com, MockCommLayer& layer, const std::string& port) {
                        ON_CALL(layer, SetCommTimeouts).WillByDefault(Return(FALSE));
                        EXPECT_FALSE(com.Open(port, 115200));
                        return false;
                    },
                    CloseIt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
