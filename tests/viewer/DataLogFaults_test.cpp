// The sample log when the disk is full: the program lives, acquisition goes
// on, and what reached data.out is intact, in whole lines.
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"
#include "tests/viewer/ViewerFixture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/mount.h>

namespace {

using namespace std::chrono_literals;
using testsupport::GazePacket;
using testsupport::NumberedGaze;

// About 40 KB of log lines.
constexpr std::uint32_t SAMPLES = 2000;

std::string ExpectedLog()
{
    std::string log;
    for (std::uint32_t n = 0; n < SAMPLES; ++n) {
        const testsupport::GazeSample s = NumberedGaze(n);
        char line[64];
        std::snprintf(line, sizeof line, "%d  %d  %d  %d\r\n", s.pupil, s.plane, s.x, s.y);
        log += line;
    }
    return log;
}

// A file system of 8 KB in memory, mounted for the object's life where the
// machine lets the test mount one.
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& path) : FPath(path)
    {
        std::filesystem::create_directory(FPath);
        FMounted = ::mount("q7300-small-disk", FPath.c_str(), "tmpfs", 0, "size=8k") == 0;
        FError = errno;
    }
    ~SmallDisk()
    {
        if (FMounted) ::umount2(FPath.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    int Error() const { return FError; }

private:
    std::filesystem::path FPath;
    bool FMounted = false;
    int FError = 0;
};

enum class Disk { DevFull, SmallFileSystem };

class FullDisk : public ViewerTest, public ::testing::WithParamInterface<Disk> {};

TEST_P(FullDisk, AcquisitionGoesOnAndTheLogKeepsWhatFit)
{
    std::optional<SmallDisk> disk;
    std::optional<WorkingDirectory> onDisk;
    if (GetParam() == Disk::SmallFileSystem) {
        disk.emplace(std::filesystem::current_path() / "disk");
        if (!disk->Mounted()) GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(disk->Error());
        onDisk.emplace("disk");
    } else {
        std::filesystem::create_symlink("/dev/full", "data.out");
    }

    TTestForm* form = Start();
    PtyTracker tracker;
    Connect(form, tracker.SlavePath());
    form->ProtocolSelectRG->SetItemIndex(0);
    form->BtnStart->Click();
    // A target point after the last sample ends it.
    tracker.StartStream([](std::size_t n) {
        if (n < SAMPLES) return GazePacket(NumberedGaze(static_cast<std::uint32_t>(n)));
        return n == SAMPLES ? testsupport::PackStreamPacket(testsupport::NumberedTargetRecord(0)) : PtyTracker::Bytes{};
    });
    const AnsiString lastPupil = IntToStr(NumberedGaze(SAMPLES - 1).pupil);
    ASSERT_TRUE(ProcessMessagesUntil([&] { return tracker.WorkerDone() && PupilDiameter == lastPupil; }, 60s));
    form->BtnStop->Click();

    EXPECT_TRUE(ShownExceptions().empty());
    // Every sample was taken: every tenth made a row, the last one included.
    ASSERT_EQ(form->ListView1->Items()->Count(), 18);
    EXPECT_EQ(form->ListView1->Items()->Item(17)->Caption(), lastPupil);

    if (GetParam() == Disk::SmallFileSystem) {
        const std::string log = ReadFile("data.out");
        const std::string expected = ExpectedLog();
        EXPECT_GT(log.size(), 0u);
        EXPECT_LT(log.size(), expected.size()) << "the disk never filled";
        EXPECT_TRUE(log == expected.substr(0, log.size())) << "data.out is not the start of the samples' lines";
        EXPECT_TRUE(log.ends_with("\r\n")) << "the line the disk cut is left in data.out";
    } else {
        EXPECT_TRUE(std::filesystem::is_symlink("data.out")) << "the log writes through the link";
    }

    // The window still takes samples after the failed writes.
    form->BtnStart->Click();
    ASSERT_TRUE(tracker.Send(GazePacket(NumberedGaze(SAMPLES))));
    ASSERT_TRUE(tracker.Send(testsupport::PackStreamPacket(testsupport::NumberedTargetRecord(1))));
    EXPECT_TRUE(ProcessMessagesUntil([&] { return PupilDiameter == IntToStr(NumberedGaze(SAMPLES).pupil); }));
    form->BtnStop->Click();
}

INSTANTIATE_TEST_SUITE_P(Faults, FullDisk, ::testing::Values(Disk::DevFull, Disk::SmallFileSystem),
                         [](const ::testing::TestParamInfo<Disk>& info) {
                             return info.param == Disk::DevFull ? "DataOutLinkedToDevFull" : "SmallFileSystem";
                         });

}  // namespace
