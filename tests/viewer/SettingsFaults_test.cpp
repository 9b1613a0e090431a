// The settings file under faults: the program killed while it writes the
// file, a full disk, hostile contents and things other than a file at
// start-up.
#include "tests/viewer/ViewerFixture.h"

#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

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
                    nullptr, nullptr, "On Demand"},
        HostileCase{"NoEndAfterTheLastLine", "[PORT]\r\nCOM=COM3\r\nBaudRate=9600\r\n[PROTOCOL]\r\nType=Stream", "COM3",
                    "9600", "Stream"},
        HostileCase{"MegabyteWithoutLineEnd", std::string(1024 * 1024, 'x'), "COM2", "57600", "On Demand"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// ---- A full disk

// A small tmpfs holding a directory "settings" with a file "viewer.ini",
// mounted by a child process in a mount namespace of its own: no other
// process sees it, and it goes with the child. This process reaches it
// through the child's root, /proc/<child>/root. Mounting needs the right to
// (root); Mounted() tells whether it was given.
class SmallDisk {
public:
    // `readOnlyDirectory`: "settings" is mounted read-only while its file
    // stays writable (a mount of its own), so that the file can be written
    // only in place.
    SmallDisk(std::size_t bytes, const std::string& settings, bool readOnlyDirectory)
    {
        // Everything the child needs is made before the fork: a child of a
        // process with threads may only make system calls.
        const std::string root = FMountPoint.Path().string();
        const std::string options = "size=" + std::to_string(bytes);
        const std::string dir = root + "/settings";
        const std::string file = dir + "/viewer.ini";
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        FChild = ::fork();
        if (FChild == 0) {
            ::close(pair[0]);
            bool ok = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                      && ::mount("tmpfs", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0
                      && ::mkdir(dir.c_str(), 0755) == 0;
            const int fd = ok ? ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) : -1;
            ok = fd >= 0 && ::write(fd, settings.data(), settings.size()) == static_cast<ssize_t>(settings.size());
            if (fd >= 0) ::close(fd);
            if (ok && readOnlyDirectory) {
                // The file's mount first: a bind mount takes a read-only flag
                // from where it is bound.
                ok = ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0
                     && ::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0
                     && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            }
            char said = ok ? 'm' : 'x';
            [[maybe_unused]] ssize_t done = ::write(pair[1], &said, 1);
            done = ::read(pair[1], &said, 1);  // until this process's end goes away
            ::_exit(0);
        }
        ::close(pair[1]);
        FLine = pair[0];
        char said = 0;
        FMounted = FChild > 0 && ::read(FLine, &said, 1) == 1 && said == 'm';
        FRoot = "/proc/" + std::to_string(FChild) + "/root" + root;
    }

    ~SmallDisk()
    {
        if (FLine >= 0) ::close(FLine);
        if (FChild > 0) ::waitpid(FChild, nullptr, 0);
    }

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    std::filesystem::path SettingsDir() const { return FRoot / "settings"; }

    // Fills the disk to the last byte with a file beside "settings".
    void Fill() const
    {
        const int fd = ::open((FRoot / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) continue;
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }

    void Free() const { std::filesystem::remove(FRoot / "filler"); }

private:
    TempDir FMountPoint{"settings-disk"};
    std::filesystem::path FRoot;
    pid_t FChild = -1;
    int FLine = -1;
    bool FMounted = false;
};

// Equal bytes; on a difference, the sizes and the last bytes, where the
// files differ, rather than a page of comment.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto tail = [](const std::string& s) { return s.substr(s.size() - std::min<std::size_t>(s.size(), 60)); };
    return ::testing::AssertionFailure() << actual.size() << " bytes ending \"" << tail(actual) << "\", expected "
                                         << expected.size() << " bytes ending \"" << tail(expected) << "\"";
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct FullDiskCase {
    const char* name;
    bool readOnlyDirectory;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsOnAFullDisk : public ViewerTest, public ::testing::WithParamInterface<FullDiskCase> {};

// A close on a full disk says it could not write and leaves the file as it
// was; once there is room the next close writes it. The file ends a few
// bytes short of a page, so that the longer port name needs one more.
TEST_P(SettingsOnAFullDisk, CloseFailsWithTheFileAsItWasAndWritesOnceThereIsRoom)
{
    const std::string keys = "[PORT]\r\nCOM=COM1\r\nBaudRate=9600\r\n[PROTOCOL]\r\nType=On Demand\r\n";
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string comment = ";" + std::string(page - 4 - keys.size() - 3, 'c') + "\r\n";
    const std::string before = comment + keys;
    SmallDisk disk(256 * 1024, before, GetParam().readOnlyDirectory);
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk here";
    WorkingDirectory onTheDisk(disk.SettingsDir());

    TTestForm* form = Start();
    form->BoxCOM->SetText("/dev/ttyUSB0");
    form->BoxRate->SetText("115200");
    disk.Fill();

    form->Close();
    EXPECT_EQ(ShownExceptions(), std::vector<std::string>{"Unable to write to ./viewer.ini."});
    EXPECT_FALSE(Application->Terminated()) << "the window stays open";
    EXPECT_TRUE(SameBytes(Settings(), before)) << "the file as it was";
    EXPECT_EQ(FilesIn("."), std::vector<std::string>{"viewer.ini"}) << "no temporary file left";

    disk.Free();
    form->Close();
    EXPECT_EQ(ShownExceptions().size(), 1u);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(SameBytes(
        Settings(), comment + "[PORT]\r\nCOM=/dev/ttyUSB0\r\nBaudRate=115200\r\n[PROTOCOL]\r\nType=On Demand\r\n"));
    EXPECT_EQ(FilesIn("."), std::vector<std::string>{"viewer.ini"});
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsOnAFullDisk,
                         ::testing::Values(FullDiskCase{"ThroughATemporaryFile", false},
                                           FullDiskCase{"InPlaceInAReadOnlyDirectory", true}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Something other than a file

struct NotAFileCase {
    const char* name;
    void (*make)();
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsNotAFile : public ViewerTest, public ::testing::WithParamInterface<NotAFileCase> {};

// Read as no file, without waiting on it or reading it for ever; a close
// cannot write it and leaves it as it is.
TEST_P(SettingsNotAFile, WindowShowsWithTheDefaultsAndCloseCannotWrite)
{
    GetParam().make();
    TTestForm* form = Start();
    form->Show();
    ASSERT_TRUE(ProcessMessagesUntil([&] { return form->Widget()->isVisible(); }));
    EXPECT_TRUE(ShownExceptions().empty());
    EXPECT_EQ(form->BoxCOM->Text(), "COM2");
    EXPECT_EQ(form->BoxRate->Text(), "57600");
    EXPECT_TRUE(form->FOnDemand);
    EXPECT_EQ(form->ProtocolSelectRG->ItemIndex(), 1);

    form->Close();
    EXPECT_EQ(ShownExceptions(), std::vector<std::string>{"Unable to write to ./viewer.ini."});
    EXPECT_FALSE(Application->Terminated());
    EXPECT_FALSE(std::filesystem::is_regular_file("viewer.ini"));
    EXPECT_EQ(FilesIn("."), std::vector<std::string>{"viewer.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsNotAFile,
    ::testing::Values(NotAFileCase{"Fifo", [] { ASSERT_EQ(::mkfifo("viewer.ini", 0666), 0); }},
                      NotAFileCase{"LinkToDevZero",
                                   [] { std::filesystem::create_symlink("/dev/zero", "viewer.ini"); }}),
    [](const ::testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

}  // namespace
