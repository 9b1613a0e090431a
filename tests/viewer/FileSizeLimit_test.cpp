// Under a file-size limit (RLIMIT_FSIZE, as a job scheduler or a container
// sets it) a write past the limit fails, as on a full disk, instead of ending
// the viewer with SIGXFSZ: data.out keeps the whole lines that fit and the
// window goes on; a close reports the settings it cannot write and leaves
// viewer.ini as it was. The viewer runs as a child process started with the
// signal's default action, as from a shell, and with the limit set.
#include "tests/viewer/ViewerChild.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testsupport::NumberedGaze;

class FileSizeLimit : public ViewerChild {};

TEST_F(FileSizeLimit, AStreamRunGoesOnWithTheLinesThatFit)
{
    constexpr double LINE_RATE = 1152;  // gaze packets a second at 115200 baud
    constexpr rlim_t LIMIT = 32 * 1024;
    fileSizeLimit = LIMIT;
    // The first sample whose line would end past three times the limit.
    std::uint32_t awaited = 0;
    for (std::size_t bytes = 0; bytes <= 3 * LIMIT; ++awaited) bytes += GazeLine(NumberedGaze(awaited)).size();
    PtyTracker tracker;
    const pid_t child = StartStreamChild(tracker, awaited);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(READY)) << ReadChildLog();
    // The stream goes on past the sample awaited.
    Feed(tracker, 2 * awaited, LINE_RATE);
    ASSERT_TRUE(WaitForFile(SHOWN)) << ReadChildLog();

    EXPECT_TRUE(EndsCleanly(child, SIGTERM));
    const std::string log = DataOut();
    EXPECT_LE(log.size(), LIMIT);
    // Cut back to the end of the last line that fitted: less than a line
    // short of the limit.
    const std::size_t longestLine = GazeLine({65535, 0, 261, 241}).size();
    EXPECT_GT(log.size() + longestLine, LIMIT);
    EXPECT_EQ(log.substr(0, GazeLine(NumberedGaze(0)).size()), GazeLine(NumberedGaze(0))) << "from sample 0";
    EXPECT_GE(LastOfNumberedLog(log), 0);
}

TEST_F(FileSizeLimit, SettingsThatDoNotFitShowTheDialogAndStayAsTheyWere)
{
    // The operator's notes make the settings longer than the limit, which
    // leaves room for the few lines of data.out and the child's own output.
    std::string before = "[PORT]\r\nCOM=COM1\r\nBaudRate=57600\r\n[PROTOCOL]\r\nType=On Demand\r\n";
    for (int session = 1; session <= 64; ++session)
        before += "; session " + std::to_string(session) + ": nine-point calibration\r\n";
    std::ofstream(dir.File("viewer.ini"), std::ios::binary) << before;
    fileSizeLimit = 1024;
    ASSERT_GT(before.size(), *fileSizeLimit);
    constexpr std::uint32_t last = 2;
    PtyTracker tracker;
    const pid_t child = StartStreamChild(tracker, last, CLOSE_AS_IS);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(READY)) << ReadChildLog();
    Feed(tracker, last, 1000);
    ASSERT_TRUE(WaitForFile(DIALOG)) << ReadChildLog();

    EXPECT_TRUE(EndsCleanly(child, SIGTERM));
    EXPECT_EQ(ReadFile("viewer.ini"), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("viewer.ini.tmp", 0), std::string::npos) << entry.path();
}

}  // namespace
