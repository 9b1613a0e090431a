// Many port "Connect"s and failed network "Connect"s: none leaves a
// descriptor, a thread or memory behind.
#include "tests/support/Descriptors.h"
#include "tests/support/PtyTracker.h"
#include "tests/support/TcpSink.h"
#include "tests/viewer/ViewerFixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::size_t TaskCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

long ResidentKilobytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The sanitizers keep freed memory aside on purpose; only a plain build's
// resident size says anything about leaks (theirs report leaks at exit).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool MEASURES_MEMORY = false;
#else
constexpr bool MEASURES_MEMORY = true;
#endif
// Generous: a leak of a few hundred bytes per cycle still shows.
constexpr long RESIDENT_GROWTH_KB = 2048;

struct Usage {
    std::size_t descriptors = OpenDescriptorCount();
    std::size_t tasks = TaskCount();
    long resident = ResidentKilobytes();
};

void ExpectNothingLeft(const Usage& before)
{
    const Usage after;
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.tasks, before.tasks);
    if (MEASURES_MEMORY) {
        EXPECT_LT(after.resident - before.resident, RESIDENT_GROWTH_KB);
    }
}

using RepeatedConnects = ViewerTest;

TEST_F(RepeatedConnects, TenThousandPortOpensWhileTheReceiverRuns)
{
    TTestForm* form = Start();
    PtyTracker tracker;
    form->ProtocolSelectRG->SetItemIndex(0);
    Connect(form, tracker.SlavePath());
    ASSERT_EQ(Panel(form, 0), "COM initializited");
    Application->ProcessMessages();

    const Usage before;
    for (int i = 0; i < 10000; ++i) form->BtnConn->Click();
    Application->ProcessMessages();
    EXPECT_EQ(Panel(form, 0), "COM initializited");
    ExpectNothingLeft(before);
}

TEST_F(RepeatedConnects, ThousandRefusedNetworkConnects)
{
    TTestForm* form = Start();
    form->Edit1->SetText("127.0.0.1");
    form->Edit2->SetText(std::to_string(ClosedLoopbackPort()));
    form->Button1->Click();
    ASSERT_EQ(form->ListView4->Items()->Item(form->ListView4->Items()->Count() - 1)->Caption(),
              "Check server's IP address and Port number ");
    Application->ProcessMessages();

    const Usage before;
    for (int i = 0; i < 1000; ++i) form->Button1->Click();
    Application->ProcessMessages();
    EXPECT_TRUE(form->Button1->Enabled());
    ExpectNothingLeft(before);
}

}  // namespace
