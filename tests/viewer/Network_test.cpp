#include "forwarding/Connect.h"
#include "forwarding/Forwarding.h"
#include "forwarding/RecordSender.h"
#include "tests/support/TcpSink.h"
#include "tests/support/Wait.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/GazeSample.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<AnsiString>;
// Enabled states of "Connect", "Disconnect", "Start Transfer", "Stop Transfer".
using NetButtons = std::array<bool, 4>;
constexpr NetButtons NOT_CONNECTED = {true, false, false, false};
constexpr NetButtons CONNECTED = {false, true, true, false};
constexpr NetButtons TRANSFERRING = {false, true, false, true};

std::string RecordOf(int x, int y)
{
    std::string text = std::to_string(x) + "  " + std::to_string(y) + "\n";
    return text + std::string(NET_RECORD_SIZE - text.size(), '\0');
}

int OpenDescriptors()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
}

class NetworkTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        form = Start();
    }

    void TearDown() override
    {
        // The forwarding state outlives the window: put it back for the next test.
        if (form->Button3->Enabled()) form->Button3->Click();
        TransferOn = false;
        ConnectTimeout = CONNECT_TIMEOUT;
        std::memset(NetRecord, 0, sizeof NetRecord);
        ViewerTest::TearDown();
    }

    void Connect(const AnsiString& port, const AnsiString& address = "127.0.0.1")
    {
        form->Edit1->SetText(address);
        form->Edit2->SetText(port);
        form->Button1->Click();
    }

    Lines Status() const
    {
        Lines lines;
        TListItems* rows = form->ListView4->Items();
        for (int i = 0; i < rows->Count(); ++i) lines.push_back(rows->Item(i)->Caption());
        return lines;
    }

    // The newest n lines (all when fewer).
    Lines Last(std::size_t n) const
    {
        const Lines lines = Status();
        return Lines(lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end());
    }

    NetButtons Buttons() const
    {
        return {form->Button1->Enabled(), form->Button3->Enabled(), form->Button2->Enabled(),
                form->Button4->Enabled()};
    }

    // Shows a decoded packet as the hand-off and the on-demand request do.
    void Show(const std::vector<std::uint8_t>& packet)
    {
        std::copy(packet.begin(), packet.end(), form->FPacket);
        form->FPacketLength = static_cast<int>(packet.size());
        form->ShowPacket();
    }

    // A gaze sample at a scene position; returns the record it should make.
    std::string ShowGaze(int h, int v)
    {
        Show({0, 0, 40, 1, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(v >> 8), std::uint8_t(v)});
        return RecordOf(EyePosX, EyePosY);
    }

    static std::string Received(const TcpSink& sink, int connection)
    {
        const std::vector<std::uint8_t> bytes = sink.Bytes(connection);
        return std::string(bytes.begin(), bytes.end());
    }

    TTestForm* form = nullptr;
};

TEST_F(NetworkTest, ConnectListsItsSixLinesAndTheSeventhPushesOutTheOldest)
{
    TcpSink sink;
    Connect(sink.PortText());
    const Lines connected = {"Connect",
                             "0",
                             "Socket Initialized",
                             IntToStr(ServerSocket),
                             "Socket sucsessfully connected",
                             "Connected to server 127.0.0.1; Port number " + sink.PortText()};
    EXPECT_EQ(Status(), connected);
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_GT(ServerSocket, 0);
    EXPECT_TRUE(WaitUntil([&] { return sink.Connections() == 1; }));

    form->Button2->Click();
    Lines pushed(connected.begin() + 1, connected.end());
    pushed.push_back("Start Transfer");
    EXPECT_EQ(Status(), pushed);
    EXPECT_EQ(Buttons(), TRANSFERRING);
    EXPECT_TRUE(TransferOn);
}

TEST_F(NetworkTest, FailedConnectListsItsLinesClosesItsSocketAndRestoresTheButtons)
{
    FullListener listener;
    ConnectTimeout = 300ms; // the designed 20 s, shortened for the test
    const struct {
        const char* name;
        std::string port;
    } cases[] = {
        {"nothing listens", std::to_string(ClosedLoopbackPort())},
        {"the server never answers", listener.PortText()},
    };
    for (const auto& c : cases) {
        form->ListView4->Items()->Clear();
        Connect(c.port);
        EXPECT_EQ(Status(), (Lines{"Connect", "0", "Socket Initialized", IntToStr(ServerSocket),
                                   "socket error - connection falure ", "Check server's IP address and Port number "}))
            << c.name;
        EXPECT_EQ(Buttons(), NOT_CONNECTED) << c.name;
        EXPECT_EQ(::fcntl(ServerSocket, F_GETFD), -1) << c.name << ": the failed attempt's socket is closed";
    }
}

TEST_F(NetworkTest, FailedSocketCreationListsTheErrorAndNothingAfter)
{
    TcpSink sink;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0; // no new descriptor at all
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    Connect(sink.PortText());
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(Status(), (Lines{"Connect", "0", "socket error - initialization falure", "-1",
                               "Error number " + IntToStr(EMFILE)}));
    EXPECT_EQ(Buttons(), NOT_CONNECTED);
}

TEST_F(NetworkTest, PortTextsConnectToTheirNumbersAndAreListedAsTyped)
{
    TcpSink sink;
    const int port = sink.Port();
    const std::string digits = sink.PortText();
    const struct {
        std::string text;
        int port;
    } cases[] = {
        {"0" + digits, port},
        {"   " + digits, port},
        {digits + "abc", port},
        {std::to_string(port + 65536), port},
        {std::to_string(port + 3 * 65536), port},
        {"-1", 65535},
        {"", 0},
        {"none", 0},
        // The port copy holds 255 characters: what follows them is not read.
        {std::string(255 - digits.size(), ' ') + digits, port},
        {std::string(255, ' ') + digits, 0},
    };
    for (const auto& c : cases) {
        const std::string shown = c.text.size() > 20 ? std::to_string(c.text.size()) + " characters" : c.text;
        Connect(c.text);
        EXPECT_EQ(ntohs(ServerAddr.sin_port), c.port) << '"' << shown << '"';
        if (c.port == port) {
            EXPECT_EQ(Buttons(), CONNECTED) << '"' << shown << '"';
            EXPECT_EQ(Status().back(), "Connected to server 127.0.0.1; Port number " + c.text) << '"' << shown << '"';
        }
        if (form->Button3->Enabled()) form->Button3->Click();
    }
}

TEST_F(NetworkTest, OnlyGazeSamplesMakeRecordsAndOnlyWhileTransferIsOn)
{
    TcpSink sink;
    Connect(sink.PortText());
    const std::string before = ShowGaze(130, 120);
    EXPECT_EQ(std::string(NetRecord, NET_RECORD_SIZE), before) << "the record is written with transfer off too";

    form->Button2->Click();
    std::string expected = ShowGaze(10, 200);
    Show({1, 0, 10, 1, 44, 255, 255});                                       // target point
    Show({2, 4, 210, 3, 0, 130, 0, 120, 0, 1, 0, 3, 0, 3, 0, 1, 0, 171});  // uncalibrated
    expected += ShowGaze(261, 0);
    EXPECT_EQ(Last(5), (Lines{"Socket sucsessfully connected",
                              "Connected to server 127.0.0.1; Port number " + sink.PortText(), "Start Transfer",
                              "256", "256"}));
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= expected.size(); }));
    EXPECT_EQ(Received(sink, 0), expected);
}

TEST_F(NetworkTest, StopThenStartTransferSendsOnTheSameConnection)
{
    TcpSink sink;
    Connect(sink.PortText());
    form->Button2->Click();
    std::string expected = ShowGaze(100, 100);
    form->Button4->Click();
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_FALSE(TransferOn);
    ShowGaze(50, 50);
    form->Button2->Click();
    expected += ShowGaze(200, 20);
    EXPECT_EQ(Last(5), (Lines{"Start Transfer", "256", "Stop Transfer", "Start Transfer", "256"}));
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= expected.size(); }));
    EXPECT_EQ(sink.Connections(), 1);
    EXPECT_EQ(Received(sink, 0), expected);
}

TEST_F(NetworkTest, DisconnectClosesTheConnectionAndConnectMakesANewOne)
{
    TcpSink sink;
    Connect(sink.PortText());
    form->Button2->Click();
    form->Button3->Click();
    EXPECT_EQ(Status().back(), "Disconnect");
    EXPECT_EQ(Buttons(), NOT_CONNECTED);
    EXPECT_FALSE(TransferOn);
    ASSERT_TRUE(WaitUntil([&] { return sink.Connections() == 1 && sink.Ended(0); }));
    ShowGaze(1, 1);
    EXPECT_EQ(Status().back(), "Disconnect") << "no record after Disconnect";

    Connect(sink.PortText());
    EXPECT_EQ(Last(6).front(), "Connect");
    EXPECT_EQ(Last(6).back(), "Connected to server 127.0.0.1; Port number " + sink.PortText());
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_TRUE(WaitUntil([&] { return sink.Connections() == 2; })) << "a new socket, a new connection";
}

TEST_F(NetworkTest, ServerThatHangsUpCostsFailedSendsOnly)
{
    TcpSink sink;
    Connect(sink.PortText());
    form->Button2->Click();
    ASSERT_TRUE(WaitUntil([&] { return sink.Connections() == 1; }));
    sink.CloseConnections();
    // The program lives (no SIGPIPE); a send after the peer's reset fails.
    EXPECT_TRUE(WaitUntil([&] {
        ShowGaze(5, 5);
        return Status().back() == "-1";
    }));
    ShowGaze(6, 6);
    EXPECT_EQ(Status().back(), "-1");
    EXPECT_EQ(Buttons(), TRANSFERRING);
    EXPECT_TRUE(TransferOn);
}

TEST_F(NetworkTest, AThousandFailedConnectsLeaveNoDescriptor)
{
    const std::string port = std::to_string(ClosedLoopbackPort());
    const int before = OpenDescriptors();
    for (int i = 0; i < 1000; ++i) Connect(port);
    EXPECT_EQ(Status().back(), "Check server's IP address and Port number ");
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
