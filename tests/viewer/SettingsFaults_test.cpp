// The settings file under faults: the program killed while it writes the
// file, and hostile contents at start-up.
#include "tests/viewer/ViewerFixture.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window's close writes these three keys, one write each.
const char* const Sections[] = {"PORT", "PORT", "PROTOCOL"};
const char* const Keys[] = {"COM", "BaudRate", "Type"};
using SettingsValues = const char* [3];

void WriteKey(TIniFile& ini, const SettingsValues& values, int key)
{
    ini.WriteString(Sections[key], Keys[key], values[key]);
}

TEST(SettingsKilledDuringWrite, FileIsAlwaysOneWholeVersion)
{
    // A comment long enough that a write takes a while, so kills land in it.
    const std::string initial = "; kept\r\n;" + std::string(64 * 1024, 'c')
                                + "\r\n[PORT]\r\nCOM=COM1\r\nBaudRate=9600\r\n[PROTOCOL]\r\nType=On Demand\r\n";
    const SettingsValues versions[] = {{"COM7", "115200", "Stream"}, {"COM1", "9600", "On Demand"}};

    // Every file the write loop below can leave, one per finished write.
    std::set<std::string> whole;
    {
        TempDir scratch("settings-versions");
        const std::string path = scratch.File("viewer.ini");
        std::ofstream(path, std::ios::binary) << initial;
        whole.insert(initial);
        TIniFile ini(path);
        for (const SettingsValues& values : versions) {
            for (int key = 0; key < 3; ++key) {
                WriteKey(ini, values, key);
                whole.insert(ReadWhole(path));
            }
        }
        ASSERT_EQ(ReadWhole(path), initial) << "the loop comes back to the first version";
    }

    TempDir dir("settings-kill");
    const std::string path = dir.File("viewer.ini");
    std::mt19937 random(7300);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    int killedWhileWriting = 0;
    for (int round = 0; round < 200; ++round) {
        // Each round starts from the first version. The child says when its
        // first write is done, so that the kill comes while it writes,
        // however slowly it started.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << initial;
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TIniFile ini(path);
            WriteKey(ini, versions[0], 0);
            [[maybe_unused]] const ssize_t said = ::write(started[1], "w", 1);
            for (;;) {
                for (const SettingsValues& values : versions) {
                    for (int key = 0; key < 3; ++key) WriteKey(ini, values, key);
                }
            }
        }
        ::close(started[1]);
        pollfd first{started[0], POLLIN, 0};
        ASSERT_EQ(::poll(&first, 1, 10000), 1) << "the child never wrote";
        ::close(started[0]);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const std::string now = ReadWhole(path);
        ASSERT_TRUE(whole.count(now)) << "round " << round << ": a file of " << now.size()
                                      << " bytes that no write made";
        if (now != initial) ++killedWhileWriting;
    }
    EXPECT_GT(killedWhileWriting, 0) << "no kill came after a write: the test faulted nothing";
}

// Settings files no one should write, but anyone may: the window starts, and
// its close writes a file from which the three keys read back.
struct HostileCase {
    const char* name;
    std::string contents;
    // What start-up selects; nullptr where any choice will do.
    const char* com;
    const char* rate;
    const char* protocol;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(115200);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

class HostileSettings : public ViewerTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSettings, StartUpWorksAndCloseWritesAValidFile)
{
    const HostileCase& c = GetParam();
    WriteSettings(c.contents);
    TTestForm* form = Start();
    EXPECT_TRUE(ShownExceptions().empty());
    const AnsiString com = form->BoxCOM->Text();
    const AnsiString rate = form->BoxRate->Text();
    const AnsiString protocol = form->ProtocolSelectRG->Items()->Strings(form->FOnDemand ? 1 : 0);
    if (c.com) {
        EXPECT_EQ(com, c.com);
    }
    if (c.rate) {
        EXPECT_EQ(rate, c.rate);
    }
    if (c.protocol) {
        EXPECT_EQ(protocol, c.protocol);
    }

    form->Close();
    EXPECT_TRUE(ShownExceptions().empty());
    EXPECT_TRUE(Application->Terminated());
    TIniFile written("./viewer.ini");
    EXPECT_EQ(written.ReadString("PORT", "COM", "<missing>"), com);
    EXPECT_EQ(written.ReadString("PORT", "BaudRate", "<missing>"), rate);
    EXPECT_EQ(written.ReadString("PROTOCOL", "Type", "<missing>"), protocol);
}

const std::string LongLine(300 * 1000, 'L');

INSTANTIATE_TEST_SUITE_P(
    Table, HostileSettings,
    ::testing::Values(
        HostileCase{"MegabyteOfRandomBytes", RandomBytes(1024 * 1024), "COM2", "57600", "On Demand"},
        HostileCase{"VeryLongLines",
                    ";" + LongLine + "\r\n[PORT]\r\nCOM=" + LongLine + "\r\nBaudRate=" + std::string(300 * 1000, '9')
                        + "\r\n" + LongLine + "\r\n[PROTOCOL]\r\nType=Stream" + LongLine + "\r\n",
                    nullptr,
                    nullptr,
                    "On Demand"},
        HostileCase{"NoEndAfterTheLastLine",
                    "[PORT]\r\nCOM=COM3\r\nBaudRate=9600\r\n[PROTOCOL]\r\nType=Stream",
                    "COM3",
                    "9600",
                    "Stream"},
        HostileCase{"MegabyteWithoutLineEnd", std::string(1024 * 1024, 'x'), "COM2", "57600", "On Demand"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
