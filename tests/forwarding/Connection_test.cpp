#include "forwarding/Connect.h"
#include "forwarding/Forwarding.h"
#include "forwarding/Record.h"
#include "forwarding/RecordSender.h"
#include "forwarding/ServerAddress.h"
#include "tests/support/TcpSink.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

sockaddr_in Local(std::uint16_t port)
{
    return ServerAddress("127.0.0.1", port);
}

using Record = std::vector<char>;

// Record number i: its text names it, so order and wholeness show.
Record Numbered(int i)
{
    char record[NET_RECORD_SIZE];
    WriteNetRecord(record, i, i % 101);
    return Record(record, record + NET_RECORD_SIZE);
}

int Send(SOCKET s, const Record& r)
{
    char record[NET_RECORD_SIZE];
    std::memcpy(record, r.data(), NET_RECORD_SIZE);
    return SendRecord(s, record);
}

// The sink's bytes cut into records.
std::vector<Record> Records(const std::vector<std::uint8_t>& bytes)
{
    std::vector<Record> records;
    for (std::size_t at = 0; at + NET_RECORD_SIZE <= bytes.size(); at += NET_RECORD_SIZE)
        records.emplace_back(bytes.begin() + at, bytes.begin() + at + NET_RECORD_SIZE);
    return records;
}

// Sends numbered records on one socket and notes which the client took
// (those the server must get, in this order) and which it dropped.
struct Sender {
    explicit Sender(SOCKET socket) : s(socket) {}

    SOCKET s;
    int next = 0;
    std::vector<Record> taken;
    int dropped = 0;
    int partial = 0;  // records the kernel took only in part

    int SendOne()
    {
        Record r = Numbered(next++);
        const int result = Send(s, r);
        if (result == static_cast<int>(NET_RECORD_SIZE)) {
            taken.push_back(r);
            if (RecordRemainder(s) > 0) ++partial;
        } else {
            ++dropped;
        }
        return result;
    }

    // Sends until the first record is dropped.
    void Fill()
    {
        while (SendOne() >= 0) {
        }
    }

    // Fills a stalled sink, lets it read a little and stalls it again, until
    // the kernel has taken a record only in part (or the rounds ran out).
    bool FillUntilPartial(TcpSink& sink)
    {
        for (int round = 0; round < 100 && partial == 0; ++round) {
            Fill();
            if (partial > 0) break;
            const std::size_t before = sink.TotalBytes();
            sink.Resume();
            WaitUntil([&] { return sink.TotalBytes() > before; });
            sink.Stall();
        }
        return RecordRemainder(s) > 0;
    }
};

class Connection : public ::testing::Test {
protected:
    // A socket connected to the sink, as "Connect" makes it.
    SOCKET Connect(TcpSink& sink)
    {
        const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(ConnectServer(s, Local(sink.Port())), 0) << std::strerror(errno);
        FOpen.push_back(s);
        return s;
    }

    void TearDown() override
    {
        for (SOCKET s : FOpen)
            if (::fcntl(s, F_GETFD) >= 0) ::close(s);
        ResetForwardingState();
    }

private:
    std::vector<SOCKET> FOpen;
};

TEST_F(Connection, ConnectLeavesABlockingSocketThatSendsAtOnce)
{
    TcpSink sink;
    const SOCKET s = Connect(sink);
    EXPECT_TRUE(WaitUntil([&] { return sink.Connections() == 1; }));
    EXPECT_EQ(::fcntl(s, F_GETFL) & O_NONBLOCK, 0);
    int noDelay = -1;
    socklen_t length = sizeof noDelay;
    ::getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    EXPECT_EQ(noDelay != 0, ConnectNoDelay);
}

TEST(ServerAddress, HoldsFamilyPortAndAddressInNetworkOrderAndZerosAfter)
{
    const struct {
        const char* text;
        std::uint16_t port;
        std::array<std::uint8_t, 4> address;
    } cases[] = {
        {"127.0.0.1", 5501, {127, 0, 0, 1}},
        {"10.20.30.40", 65535, {10, 20, 30, 40}},
        // Nothing is looked up: what is no dotted address is inet_addr's none.
        {"localhost", 0, {255, 255, 255, 255}},
        {"", 1, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        const sockaddr_in addr = ServerAddress(c.text, c.port);
        std::array<std::uint8_t, sizeof addr> bytes;
        std::memcpy(bytes.data(), &addr, sizeof addr);
        std::array<std::uint8_t, sizeof addr> expected{};
        const std::uint16_t family = AF_INET;
        std::memcpy(expected.data(), &family, sizeof family);
        expected[2] = static_cast<std::uint8_t>(c.port >> 8);
        expected[3] = static_cast<std::uint8_t>(c.port);
        std::copy(c.address.begin(), c.address.end(), expected.begin() + 4);
        EXPECT_EQ(bytes, expected) << '"' << c.text << '"';
    }
}

TEST_F(Connection, ConnectWhereNothingListensIsRefused)
{
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    errno = 0;
    EXPECT_EQ(ConnectServer(s, Local(ClosedLoopbackPort())), SOCKET_ERROR);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(s);
}

TEST_F(Connection, ConnectThatHangsEndsAtTheBound)
{
    FullListener listener;
    ConnectTimeout = 300ms;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    errno = 0;
    EXPECT_EQ(ConnectServer(s, Local(listener.Port())), SOCKET_ERROR);
    EXPECT_EQ(errno, ETIMEDOUT);
    ::close(s);
}

TEST_F(Connection, RecordsArriveWholeAndInOrder)
{
    TcpSink sink;
    Sender sender{Connect(sink)};
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(sender.SendOne(), 256);
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() == 1000 * NET_RECORD_SIZE; }));
    EXPECT_EQ(Records(sink.Bytes(0)), sender.taken);
}

TEST_F(Connection, StalledServerCostsWholeRecordsOnlyAndTheStreamStaysAligned)
{
    TcpSink sink;
    sink.Stall();
    Sender sender{Connect(sink)};
    ASSERT_TRUE(sender.FillUntilPartial(sink)) << "the kernel never took a record in part";
    // While the rest of that record waits, a new one is dropped whole.
    EXPECT_EQ(sender.SendOne(), SOCKET_ERROR);
    EXPECT_GT(sender.dropped, 0);

    sink.Resume();
    // Records flow again once the server reads: the remainder first.
    ASSERT_TRUE(WaitUntil([&] { return sender.SendOne() == 256; }));
    for (int i = 0; i < 100; ++i) sender.SendOne();
    const std::size_t expected = sender.taken.size() * NET_RECORD_SIZE;
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= expected; })) << sink.TotalBytes() << " of " << expected;
    EXPECT_EQ(sink.TotalBytes(), expected);
    EXPECT_TRUE(Records(sink.Bytes(0)) == sender.taken) << "a record was torn, lost or reordered";
}

TEST_F(Connection, ServerThatHungUpFailsTheSendWithoutASignal)
{
    TcpSink sink;
    Sender sender{Connect(sink)};
    ASSERT_EQ(sender.SendOne(), 256);
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() == NET_RECORD_SIZE; }));
    sink.CloseConnections();
    // The first send after the hang-up may still go out; the peer's reset
    // fails a later one. SIGPIPE would end this test program here.
    ASSERT_TRUE(WaitUntil([&] { return sender.SendOne() == SOCKET_ERROR; }));
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
    EXPECT_EQ(sender.SendOne(), SOCKET_ERROR);
}

TEST_F(Connection, CloseLetsAWaitingRemainderOutWhenTheServerReads)
{
    TcpSink sink;
    sink.Stall();
    Sender sender{Connect(sink)};
    ASSERT_TRUE(sender.FillUntilPartial(sink));
    sink.Resume();
    // Everything but the remainder reached the server: the close's short
    // chance is then enough for the rest.
    const std::size_t before = sender.taken.size() * NET_RECORD_SIZE - RecordRemainder(sender.s);
    ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() >= before; }));
    CloseServer(sender.s);
    ASSERT_TRUE(WaitUntil([&] { return sink.Ended(0); }));
    EXPECT_EQ(Records(sink.Bytes(0)), sender.taken);
    EXPECT_EQ(sink.TotalBytes(), sender.taken.size() * NET_RECORD_SIZE);
}

TEST_F(Connection, CloseDoesNotWaitForAStalledServer)
{
    TcpSink sink;
    sink.Stall();
    Sender sender{Connect(sink)};
    ASSERT_TRUE(sender.FillUntilPartial(sink));
    CloseServer(sender.s);
    EXPECT_EQ(::fcntl(sender.s, F_GETFD), -1) << "the socket is closed";
    EXPECT_EQ(RecordRemainder(sender.s), 0u);
}

TEST_F(Connection, ResetForgetsAWaitingRemainderAndPutsTheStateAsAtStart)
{
    TcpSink sink;
    sink.Stall();
    Sender sender{Connect(sink)};
    ASSERT_TRUE(sender.FillUntilPartial(sink));
    TransferOn = true;
    ServerSocket = sender.s;
    ServerAddr = Local(sink.Port());
    WriteNetRecord(NetRecord, 100, 100);
    ConnectTimeout = 300ms;
    ConnectNoDelay = !CONNECT_NO_DELAY;

    ResetForwardingState();
    EXPECT_EQ(RecordRemainder(sender.s), 0u);
    EXPECT_GE(::fcntl(sender.s, F_GETFD), 0) << "the socket is left for its owner to close";
    EXPECT_FALSE(TransferOn);
    EXPECT_EQ(ServerSocket, 0);
    const sockaddr_in zero{};
    EXPECT_EQ(std::memcmp(&ServerAddr, &zero, sizeof zero), 0);
    EXPECT_EQ(std::string(NetRecord, NET_RECORD_SIZE), std::string(NET_RECORD_SIZE, '\0'));
    EXPECT_EQ(ConnectTimeout, CONNECT_TIMEOUT);
    EXPECT_EQ(ConnectNoDelay, CONNECT_NO_DELAY);
}

}  // namespace
