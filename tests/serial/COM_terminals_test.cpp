// The serial port object and the terminals it opens: a port it closes has
// every setting it had before, and the program's own terminals are never
// taken for a port.
#include "serial/COM.h"

#include "tests/platform/LineSettings.h"
#include "tests/serial/MockCommLayer.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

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

bool OpenAt115200(TCOM& com, MockCommLayer&, const std::string& port)
{
    return com.Open(port, 115200);
}

void CloseIt(std::optional<TCOM>& com)
{
    com->Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, TCOMRestore,
                         ::testing::Values(RestoreCase{"Cooked38400Closed", B38400, 38400, OpenAt115200, CloseIt},
                                           RestoreCase{"CookedAtACustomRateObjectDestroyed", BOTHER, 12345,
                                                       OpenAt115200, [](std::optional<TCOM>& com) { com.reset(); }},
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

// What a child process finds; its exit status.
constexpr int OPENED = 1;
constexpr int LINE_CHANGED = 2;
constexpr int SETUP_FAILED = 64;

// Makes the slave one of the child's own terminals; its descriptor, or -1.
using Adopt = int (*)(const std::string& slave);

int AsControllingTerminal(const std::string& slave)
{
    // A new session without a terminal: the first terminal it opens without
    // O_NOCTTY becomes its controlling terminal.
    if (setsid() < 0) return -1;
    const int fd = open(slave.c_str(), O_RDWR);
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) return -1;
    close(tty);
    return fd;
}

template <int STANDARD_FD>
int AsStandardDescriptor(const std::string& slave)
{
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || dup2(fd, STANDARD_FD) != STANDARD_FD) return -1;
    return fd;
}

int AsNoneOfThem(const std::string& slave)
{
    return open(slave.c_str(), O_RDWR | O_NOCTTY);
}

enum class Name { Own, DevTty, Link };

struct OwnTerminalCase {
    const char* name;
    Adopt adopt;
    Name portName;
    bool opens;
};

void PrintTo(const OwnTerminalCase& c, std::ostream* os)
{
    *os << c.name;
}

class TCOMOwnTerminal : public ::testing::TestWithParam<OwnTerminalCase> {
protected:
    // Runs in the child: the terminal made the child's own, then an Open of
    // it by the case's name at 115200 and a Close.
    static int Try(const OwnTerminalCase& c, const std::string& slave, const std::string& name)
    {
        const int fd = c.adopt(slave);
        if (fd < 0) return SETUP_FAILED;
        const std::optional<LineSettings> before = ReadLineSettings(fd);
        if (!before) return SETUP_FAILED;
        int found = 0;
        {
            TCOM com(nullptr);
            if (com.Open(name, 115200)) found |= OPENED;
            com.Close();
        }
        if (ReadLineSettings(fd) != before) found |= LINE_CHANGED;
        return found;
    }

    PtyTracker tracker;
    TempDir dir{"tcom-terminal"};
};

TEST_P(TCOMOwnTerminal, IsRefusedUnderAnyNameAndLeftAsItWas)
{
    const OwnTerminalCase& c = GetParam();
    ASSERT_TRUE(CookLineAt(tracker.MasterFd(), B38400, 38400));
    const std::string link = dir.File("link");
    std::filesystem::create_symlink(tracker.SlavePath(), link);
    const std::string name = c.portName == Name::Own      ? tracker.SlavePath()
                             : c.portName == Name::DevTty ? std::string("/dev/tty")
                                                          : link;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(Try(c, tracker.SlavePath(), name));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), SETUP_FAILED);
    EXPECT_EQ(WEXITSTATUS(status) & OPENED, c.opens ? OPENED : 0) << "opened " << name;
    EXPECT_EQ(WEXITSTATUS(status) & LINE_CHANGED, 0) << "the line was left changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TCOMOwnTerminal,
    ::testing::Values(OwnTerminalCase{"ControllingTerminalAsDevTty", AsControllingTerminal, Name::DevTty, false},
                      OwnTerminalCase{"ControllingTerminalByItsName", AsControllingTerminal, Name::Own, false},
                      OwnTerminalCase{"ControllingTerminalThroughALink", AsControllingTerminal, Name::Link, false},
                      OwnTerminalCase{"StandardInput", AsStandardDescriptor<0>, Name::Own, false},
                      OwnTerminalCase{"StandardOutput", AsStandardDescriptor<1>, Name::Link, false},
                      OwnTerminalCase{"StandardError", AsStandardDescriptor<2>, Name::Own, false},
                      OwnTerminalCase{"AnotherTerminalOpensAsAPort", AsNoneOfThem, Name::Own, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
