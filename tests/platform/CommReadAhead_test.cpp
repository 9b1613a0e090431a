// Reads fetch what waits in one call and hand it out from a read-ahead
// buffer; the fetched bytes stay the port's input queue: counted exactly,
// read first and in order, kept by an abort, dropped only by a clear.
#include "platform/Comm.h"

#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class CommReadAhead : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = CreateFileA(tracker.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        const COMMTIMEOUTS timeouts{1, 1, 0, 0, 1};
        ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
    }
    void TearDown() override { CloseHandle(port); }

    DWORD Waiting()
    {
        COMSTAT stat;
        DWORD errors = 0;
        return ClearCommError(port, &errors, &stat) ? stat.cbInQue : 0;
    }

    // Sends the bytes and waits until the port counts `total`.
    void Deliver(const Bytes& bytes, DWORD total)
    {
        ASSERT_TRUE(tracker.Send(bytes));
        ASSERT_TRUE(WaitUntil([&] { return Waiting() == total; }, 5s)) << "counted " << Waiting();
    }

    Bytes Read(DWORD wanted)
    {
        Bytes bytes(wanted);
        DWORD count = 0;
        EXPECT_TRUE(ReadFile(port, bytes.data(), wanted, &count, nullptr));
        bytes.resize(count);
        return bytes;
    }

    PtyTracker tracker;
    HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(CommReadAhead, FetchedBytesStayTheInputQueue)
{
    Deliver({1, 2, 3, 4, 5}, 5);
    EXPECT_EQ(Read(1), Bytes{1});  // fetches all five
    EXPECT_EQ(Waiting(), 4u);
    Deliver({6, 7, 8}, 7);  // four fetched, three in the terminal
    EXPECT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT));
    EXPECT_EQ(Waiting(), 7u);
    EXPECT_TRUE(WaitCommInput(port, 10000));
    EXPECT_EQ(Read(2), (Bytes{2, 3}));
    EXPECT_EQ(Read(30), (Bytes{4, 5, 6, 7, 8}));
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(Read(1), Bytes{});
}

TEST_F(CommReadAhead, ClearingTheInputDropsFetchedBytesToo)
{
    Deliver({1, 2, 3}, 3);
    EXPECT_EQ(Read(1), Bytes{1});
    EXPECT_TRUE(PurgeComm(port, PURGE_RXCLEAR));
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_FALSE(WaitCommInput(port, 0));
    Deliver({9}, 1);
    EXPECT_EQ(Read(30), Bytes{9});
}

}  // namespace
