/*
 * These tests drive the form's network panel against local TCP peers: the fixture's Connect, then
 * Button2 to start transfer, Button4 to stop it and Button3 to disconnect. They check the status
 * list (ListView4), the button states, the globals ServerSocket, ServerAddr and TransferOn, and
 * the bytes a TcpSink receives. ShowGaze feeds one gaze sample and returns the record it should
 * produce, NET_RECORD_SIZE bytes long, so expected streams are built by concatenating its results.
 * Failed connects are also checked for closing their socket and leaving no descriptor open.
 */
#include "tests/support/Descriptors.h"
#include "tests/viewer/NetworkFixture.h"
#include "viewer/SampleLog.h"

#include <fcntl.h>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

// The status list holds six lines: Connect fills all six, so the "Start Transfer" line from
// Button2 drops the first line, "Connect".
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
    // The sink accepts on its own thread, so the count is polled rather than read at once.
    EXPECT_TRUE(WaitUntil([&] { return sink.Connections() == 1; }));

    form->Button2->Click();
    // The expected list is the last five connect lines plus the new one.
    Lines pushed(connected.begin() + 1, connected.end());
    pushed.push_back("Start Transfer");
    EXPECT_EQ(Status(), pushed);
    EXPECT_EQ(Buttons(), TRANSFERRING);
    EXPECT_TRUE(TransferOn);
}

TEST_F(NetworkTest, FailedConnectListsItsLinesClosesItsSocketAndRestoresTheButtons)
{
    FullListener listener;
    ConnectTimeout = 300ms;  // the designed 20 s, shortened for the test
    const struct {
        const char* name;
        std::string port;
    } cases[] = {
        {"nothing listens", std::to_string(ClosedLoopbackPort())},
        {"the server never answers", listener.PortText()},
    };
    // The list is cleared on each pass so that Status() shows only this attempt's lines.
    for (const auto& c : cases) {
        form->ListView4->Items()->Clear();
        Connect(c.port);
        EXPECT_EQ(Status(), (Lines{"Connect", "0", "Socket Initialized", IntToStr(ServerSocket),
                                   "socket error - connection falure ", "Check server's IP address and Port number "}))
            << c.name;
        EXPECT_EQ(Buttons(), NOT_CONNECTED) << c.name;
        // ServerSocket still holds the failed attempt's number; F_GETFD returns -1 once that
        // descriptor is closed.
        EXPECT_EQ(::fcntl(ServerSocket, F_GETFD), -1) << c.name << ": the failed attempt's socket is closed";
    }
}

TEST_F(NetworkTest, TheLogReachesItsFileBeforeAConnectHoldsTheWindowUp)
{
    // Samples shown, the log's timer not yet run: then a connect that waits
    // for its time-out. A second signal meanwhile would end the process.
    LogFile.Create(SAMPLE_LOG_FILE);
    ShowGaze(10, 20);
    ShowGaze(30, 40);
    FullListener listener;
    ConnectTimeout = 300ms;
    Connect(listener.PortText());
    // Both sample lines are already in the file although the log's timer never ran, so the connect
    // wrote the log out before blocking.
    EXPECT_EQ(ReadFile(SAMPLE_LOG_FILE), "40  1  10  20\r\n40  1  30  40\r\n");
    LogFile.Close();
}

TEST_F(NetworkTest, FailedSocketCreationListsTheErrorAndNothingAfter)
{
    TcpSink sink;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    // With a soft limit of zero, socket() fails with EMFILE.
    none.rlim_cur = 0;  // no new descriptor at all
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The limit is restored straight after the connect, before any expectation, so later code can
    // open descriptors again.
    Connect(sink.PortText());
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // No "Socket Initialized" line appears; the socket value is -1 and the error number follows.
    EXPECT_EQ(Status(), (Lines{"Connect", "0", "socket error - initialization falure", "-1",
                               "Error number " + IntToStr(EMFILE)}));
    EXPECT_EQ(Buttons(), NOT_CONNECTED);
}

// Leading zeros, leading spaces and trailing letters are ignored, and numbers wrap modulo 65536.
// For example, port + 3 * 65536 gives the port, -1 gives 65535, and unreadable text gives 0.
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
        // Long texts are named by their length in failure messages.
        const std::string shown = c.text.size() > 20 ? std::to_string(c.text.size()) + " characters" : c.text;
        Connect(c.text);
        EXPECT_EQ(ntohs(ServerAddr.sin_port), c.port) << '"' << shown << '"';
        if (c.port == port) {
            EXPECT_EQ(Buttons(), CONNECTED) << '"' << shown << '"';
            // The status line repeats the text as typed, not the parsed number.
            EXPECT_EQ(Status().back(), "Connected to server 127.0.0.1; Port number " + c.text) << '"' << shown << '"';
        }
        // Button3 is enabled only after a successful connect; disconnecting then lets the next
        // case start without an open connection.
        if (form->Button3->Enabled()) form->Button3->Click();
    }
}

TEST_F(NetworkTest, OnlyGazeSamplesMakeRecordsAndOnlyWhileTransferIsOn)
{
    TcpSink sink;
    Connect(sink.PortText());
    const std::string before = ShowGaze(130, 120);
    // NetRecord is filled even while transfer is off, but nothing is sent.
    EXPECT_EQ(std::string(NetRecord, NET_RECORD_SIZE), before) << "the record is written with transfer off too";

    form->Button2->Click();
    std::string expected = ShowGaze(10, 200);
    // The target point and the uncalibrated message add nothing to the expected bytes.
    Show({1, 0, 10, 1, 44, 255, 255});                                     // target point
    Show({2, 4, 210, 3, 0, 130, 0, 120, 0, 1, 0, 3, 0, 3, 0, 1, 0, 171});  // uncalibrated
    expected += ShowGaze(261, 0);
    // Each record sent adds one "256" line: two gaze samples, two lines.
    EXPECT_EQ(Last(5),
              (Lines{"Socket sucsessfully connected", "Connected to server 127.0.0.1; Port number " + sink.PortText(),
                     "Start Transfer", "256", "256"}));
    // TCP may deliver in pieces, so the test waits for the full length before comparing.
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= expected.size(); }));
    EXPECT_EQ(Received(sink, 0), expected);
}

TEST_F(NetworkTest, RecordsCarryThePercentagesByteForByte)
{
    TcpSink sink;
    StartTransfer(sink);
    // Scene positions with the designed frame of 261 by 241.
    const struct {
        // Each percentage is truncated: 131 * 100 / 261 = 50.19 gives 50, 17 * 100 / 241 = 7.05
        // gives 7, and 130 of 261 gives 49, not 50.
        int h, v;
        int x, y;
        const char* text;
    } cases[] = {
        {131, 17, 50, 7, "50  7\n"},
        {261, 241, 100, 100, "100  100\n"},
        {0, 0, 0, 0, "0  0\n"},
        {130, 120, 49, 49, "49  49\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        ShowGaze(c.h, c.v);
        EXPECT_EQ(EyePosX, c.x);
        EXPECT_EQ(EyePosY, c.y);
        // The text, its zero byte, and zeros after it (no digits of a longer
        // record before).
        expected += std::string(c.text) + std::string(NET_RECORD_SIZE - std::strlen(c.text), '\0');
    }
    // Every record is sent at its full size, so the sink must get four records' bytes.
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= expected.size(); }));
    EXPECT_EQ(Received(sink, 0), expected);
}

TEST_F(NetworkTest, StopThenStartTransferSendsOnTheSameConnection)
{
    TcpSink sink;
    StartTransfer(sink);
    std::string expected = ShowGaze(100, 100);
    form->Button4->Click();
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_FALSE(TransferOn);
    // A sample while transfer is stopped sends nothing, so it is left out of expected.
    ShowGaze(50, 50);
    form->Button2->Click();
    expected += ShowGaze(200, 20);
    EXPECT_EQ(Last(5), (Lines{"Start Transfer", "256", "Stop Transfer", "Start Transfer", "256"}));
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= expected.size(); }));
    // Stop and Start keep the one connection open.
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
    // After Disconnect a sample adds no status line.
    ShowGaze(1, 1);
    EXPECT_EQ(Status().back(), "Disconnect") << "no record after Disconnect";

    Connect(sink.PortText());
    EXPECT_EQ(Last(6).front(), "Connect");
    EXPECT_EQ(Last(6).back(), "Connected to server 127.0.0.1; Port number " + sink.PortText());
    EXPECT_EQ(Buttons(), CONNECTED);
    // Disconnect closed the old socket, so this connect opens a second connection.
    EXPECT_TRUE(WaitUntil([&] { return sink.Connections() == 2; })) << "a new socket, a new connection";
}

TEST_F(NetworkTest, ServerThatHangsUpCostsFailedSendsOnly)
{
    TcpSink sink;
    StartTransfer(sink);
    ASSERT_TRUE(WaitUntil([&] { return sink.Connections() == 1; }));
    // After the peer closes, the program keeps running and the transfer state does not change.
    sink.CloseConnections();
    // The program lives (no SIGPIPE); a send after the peer's reset fails.
    EXPECT_TRUE(WaitUntil([&] {
        // The first sends after the close may still succeed, so samples are shown until one
        // reports -1.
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
    const std::size_t before = OpenDescriptorCount();
    // Each failed attempt must close its own socket for the count to stay unchanged.
    for (int i = 0; i < 1000; ++i) Connect(port);
    EXPECT_EQ(Status().back(), "Check server's IP address and Port number ");
    EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
