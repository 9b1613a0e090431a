// The receive thread's idle wait through the port object: a byte ends it,
// and with no port to wait on (closed, or its device gone) the time is
// waited out rather than returned at once.
#include "serial/COM.h"

#include "tests/support/PtyTracker.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Port { Closed, Quiet, ByteWaiting, HungUp };

struct PortWaitCase {
    const char* name;
    Port port;
    bool expected;
};

class COMWait : public ::testing::TestWithParam<PortWaitCase> {};

TEST_P(COMWait, EndsWithInputOrWaitsOutTheTime)
{
    const PortWaitCase& c = GetParam();
    PtyTracker tracker;
    TCOM com{nullptr};
    ASSERT_TRUE(com.Open(tracker.SlavePath(), 115200));
    if (c.port == Port::Closed) com.Close();
    if (c.port == Port::HungUp) tracker.CloseMaster();
    if (c.port == Port::ByteWaiting) {
        ASSERT_TRUE(tracker.Send({0x80}));
        ASSERT_TRUE(WaitUntil([&] { return com.BytesAvailable() == 1; }, 5s));
    }
    constexpr int wait = 20;
    const auto start = Clock::now();
    EXPECT_EQ(com.WaitForInput(c.expected ? 10000 : wait), c.expected);
    if (!c.expected) {
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(wait));
    }
    EXPECT_EQ(com.BytesAvailable(), c.expected ? 1 : 0) << "waiting reads nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, COMWait,
                         ::testing::Values(PortWaitCase{"Closed", Port::Closed, false},
                                           PortWaitCase{"Quiet", Port::Quiet, false},
                                           PortWaitCase{"ByteWaiting", Port::ByteWaiting, true},
                                           PortWaitCase{"HungUp", Port::HungUp, false}),
                         [](const ::testing::TestParamInfo<PortWaitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
