/*
 * Tests TIniFile's ReadString and WriteString against real files in a temporary directory. The
 * parsing cases cover case-insensitive names, trimming, quotes, comments and the first section of
 * a name winning. The writing cases check byte-exact edits that keep line endings and rights, the
 * 2047-character cut, writes through symlinks, and errors for names that are not regular files.
 * Each call works on the file as it is on disk at that moment, so tests rewrite it with Put
 * between calls. The rights tests fork a child that drops root, then tell replacement from
 * in-place rewrite by the file's inode and mode.
 */
#include "vcl/IniFiles.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ContentsOf(const fs::path& file)
{
    // The whole file as bytes, so CR LF endings are compared exactly.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void PutInto(const fs::path& file, const std::string& contents)
{
    // Binary mode writes the given line endings byte for byte.
    std::ofstream(file, std::ios::binary) << contents;
}

std::vector<std::string> FilesIn(const fs::path& dir)
{
    // Names are sorted so comparisons do not depend on directory order; a temporary file left by a
    // write would show up here.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The exception a failed write raises, or nothing when the write succeeded.
std::optional<std::string> WriteError(const std::string& file, const std::string& section, const std::string& ident,
                                      const std::string& value)
{
    try {
        // A temporary TIniFile, so each write starts from the file as it is on disk.
        TIniFile(file).WriteString(section, ident, value);
        return std::nullopt;
    } catch (const Exception& e) {
        return e.Message();
    }
}

// Gives each test a new temporary directory with viewer.ini as its target; the file exists only
// once a test puts contents or writes.
class IniFileTest : public ::testing::Test {
protected:
    void Put(const std::string& contents) const { PutInto(path, contents); }
    std::string Contents() const { return ContentsOf(path); }
    std::vector<std::string> FilesInDir() const { return FilesIn(dir.Path()); }

    TempDir dir{"inifile"};
    // Declared after dir because members are initialised in declaration order and the path is
    // built from dir.
    std::string path = dir.File("viewer.ini");
};

// The same lines with LF and with CR LF endings.
std::string WithEndings(const std::vector<std::string>& lines, const std::string& ending)
{
    std::string text;
    for (const auto& line : lines) text += line + ending;
    return text;
}

TEST_F(IniFileTest, ReadsValuesAsTheProfileFunctionsDo)
{
    const std::vector<std::string> lines = {
        "; written by hand", "[PORT]",     "COM=COM3",    "  BaudRate  =  57600  ",    "Empty=",     "NoEquals",
        ";Commented=yes",    "[protocol]", "Type=Stream", "Quoted=\"On Demand\"",      "Single='x'", "Unmatched=\"y",
        "  [ Spaced ]  ",    "Key=v=w",    "[PORT]",      "Later=second PORT section",
    };
    struct Case {
        const char* section;
        const char* ident;
        const char* fallback;
        const char* expected;
    };
    // Traced against the lines: names match regardless of case; spaces around key and value are
    // trimmed; matching double or single quotes are removed but an unmatched one stays; a key
    // counts only in its own section, so Type under PORT falls back; only the first [PORT] counts,
    // so Later falls back; the value starts after the first '=', giving v=w; and the fallback is
    // trimmed, "57600  " giving 57600.
    const Case cases[] = {
        {"PORT", "COM", "COM2", "COM3"},         {"port", "com", "COM2", "COM3"},
        {"PORT", "BaudRate", "", "57600"},       {"PORT", "Empty", "dflt", ""},
        {"PORT", "NoEquals", "dflt", "dflt"},    {"PORT", ";Commented", "dflt", "dflt"},
        {"PORT", "Type", "dflt", "dflt"},        {"PROTOCOL", "TYPE", "On Demand", "Stream"},
        {"Protocol", "Quoted", "", "On Demand"}, {"Protocol", "Single", "", "x"},
        {"Protocol", "Unmatched", "", "\"y"},    {"spaced", "key", "", "v=w"},
        {"PORT", "Later", "dflt", "dflt"},       {"Missing", "COM", "COM2", "COM2"},
        {"PORT", "Missing", "57600  ", "57600"},
    };
    // The same cases run on LF and on CR LF files, so a CR never ends up in a value.
    for (const std::string ending : {"\n", "\r\n"}) {
        Put(WithEndings(lines, ending));
        TIniFile ini(path);
        for (const Case& c : cases) {
            EXPECT_EQ(ini.ReadString(c.section, c.ident, c.fallback), c.expected)
                << "[" << c.section << "] " << c.ident << (ending == "\n" ? " (LF)" : " (CR LF)");
        }
    }
}

// Names where something other than a regular file stands: a FIFO (a read
// would wait for a writer), a device that never ends, a directory.
std::vector<std::string> NotRegularFiles(const TempDir& dir)
{
    const std::string fifo = dir.File("fifo.ini");
    const std::string zero = dir.File("zero.ini");
    const std::string directory = dir.File("directory.ini");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A symlink to /dev/zero gives a readable name whose contents never end.
    fs::create_symlink("/dev/zero", zero);
    fs::create_directory(directory);
    return {fifo, zero, directory};
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaults)
{
    TIniFile missing(path);
    EXPECT_EQ(missing.ReadString("PORT", "COM", "COM2"), "COM2");
    EXPECT_FALSE(fs::exists(path)) << "reading creates nothing";

    // None of these names may block or read forever: each read must give the fallback.
    for (const std::string& name : NotRegularFiles(dir)) {
        EXPECT_EQ(TIniFile(name).ReadString("PORT", "COM", "COM2"), "COM2") << name;
    }
}

TEST_F(IniFileTest, ReadsTheFileAgainAtEveryCall)
{
    // The object exists before the file and reads it at each call, so nothing read earlier is
    // kept.
    TIniFile ini(path);
    Put("[PORT]\nCOM=COM1\n");
    EXPECT_EQ(ini.ReadString("PORT", "COM", ""), "COM1");
    Put("[PORT]\nCOM=COM4\n");
    EXPECT_EQ(ini.ReadString("PORT", "COM", ""), "COM4");
}

TEST_F(IniFileTest, LongValuesAreCutTo2047Characters)
{
    const std::string value(3000, 'v');
    TIniFile ini(path);
    ini.WriteString("PORT", "COM", value);
    // A stored 3000-character value reads back as its first 2047; the fallback is cut the same way
    // when the key is missing.
    EXPECT_EQ(ini.ReadString("PORT", "COM", ""), value.substr(0, 2047));
    EXPECT_EQ(ini.ReadString("PORT", "Missing", value), value.substr(0, 2047));
}

TEST_F(IniFileTest, NewFileGetsSectionsAndKeysInWriteOrder)
{
    TIniFile ini(path);
    ini.WriteString("PORT", "COM", "COM2");
    ini.WriteString("PORT", "BaudRate", "57600");
    ini.WriteString("PROTOCOL", "Type", "On Demand");

    // A new file uses CR LF, sections appear in the order of their first write and keys keep their
    // write order within a section.
    EXPECT_EQ(Contents(), "[PORT]\r\nCOM=COM2\r\nBaudRate=57600\r\n[PROTOCOL]\r\nType=On Demand\r\n");
    EXPECT_EQ(ini.ReadString("PROTOCOL", "Type", ""), "On Demand");
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"viewer.ini"}) << "no temporary file left behind";
}

TEST_F(IniFileTest, WriteChangesOneLineAndKeepsEveryOtherByte)
{
    struct Case {
        const char* name;
        std::string before;
        struct {
            const char* section;
            const char* ident;
            const char* value;
        } write;
        std::string after;
    };
    const std::string comment = "; keep me\r\n";
    // The value after '=' is replaced up to the line end, so the key's spacing stays but the old
    // value's trailing spaces go; a new key goes after the last key of its section, before
    // comments and blank lines; the added line takes the file's ending, CR LF in an empty file.
    const Case cases[] = {
        {"value replaced in place, CR LF kept",
         comment + "[PORT]\r\nCOM=COM1\r\nUnknown=1\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n",
         {"port", "com", "COM4"},
         comment + "[PORT]\r\nCOM=COM4\r\nUnknown=1\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n"},
        {"value replaced in place, LF kept, spacing kept",
         "[PORT]\n  BaudRate = 9600  \nCOM=COM1\n",
         {"PORT", "BaudRate", "115200"},
         "[PORT]\n  BaudRate = 115200\nCOM=COM1\n"},
        {"empty value filled", "[PORT]\nCOM=\n", {"PORT", "COM", "COM3"}, "[PORT]\nCOM=COM3\n"},
        {"only the first section of that name",
         "[PORT]\nCOM=COM1\n[PORT]\nCOM=COM2\n",
         {"PORT", "COM", "COM3"},
         "[PORT]\nCOM=COM3\n[PORT]\nCOM=COM2\n"},
        {"new key after the last key of its section",
         "[PORT]\r\nCOM=COM1\r\n; about the protocol\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n",
         {"PORT", "BaudRate", "57600"},
         "[PORT]\r\nCOM=COM1\r\nBaudRate=57600\r\n; about the protocol\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n"},
        {"new key in an empty section at the end without a final line ending",
         "[OTHER]\nx=1\n[PORT]",
         {"PORT", "COM", "COM1"},
         "[OTHER]\nx=1\n[PORT]\nCOM=COM1\n"},
        {"new section at the end, file's LF used",
         "[PORT]\nCOM=COM1",
         {"PROTOCOL", "Type", "Stream"},
         "[PORT]\nCOM=COM1\n[PROTOCOL]\nType=Stream\n"},
        {"new section in an empty file", "", {"PORT", "COM", "COM1"}, "[PORT]\r\nCOM=COM1\r\n"},
        // A lone CR as the last byte ends the last line; a line added after
        // it completes that ending instead of being glued to the line.
        {"new key after a header ending in a lone CR", "[S]\r", {"S", "K", "v"}, "[S]\r\nK=v\r\n"},
        {"new key after a key ending in a lone CR", "[S]\nA=1\r", {"S", "K", "v"}, "[S]\nA=1\r\nK=v\n"},
        {"new section after a lone CR", "[S]\nA=1\r", {"T", "K", "v"}, "[S]\nA=1\r\n[T]\nK=v\n"},
        {"value replaced before a lone CR, which stays", "[S]\nK=1\r", {"S", "K", "v"}, "[S]\nK=v\r"},
    };
    // Each case writes over a freshly put file and compares the whole byte string, so any change
    // outside the written value fails; reading the key back checks the reader agrees with the
    // writer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        TIniFile ini(path);
        ini.WriteString(c.write.section, c.write.ident, c.write.value);
        EXPECT_EQ(Contents(), c.after);
        EXPECT_EQ(ini.ReadString(c.write.section, c.write.ident, "default"), c.write.value);
    }

    // The key before the completed line end keeps its value.
    Put("[S]\nA=1\r");
    TIniFile(path).WriteString("S", "K", "v");
    // A new object reads A as 1, so the CR LF that now ends A's line did not enter its value.
    EXPECT_EQ(TIniFile(path).ReadString("S", "A", "default"), "1");
}

TEST_F(IniFileTest, WriteKeepsTheFilesPermissions)
{
    Put("[PORT]\nCOM=COM1\n");
    // Rights of 0640 differ from what a newly created file would get, so a file replaced with
    // default rights would show.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TIniFile(path).WriteString("PORT", "COM", "COM2");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniFileTest, UnwritableTargetRaisesWithTheNameAsGiven)
{
    std::vector<std::string> targets = NotRegularFiles(dir);
    // A file in a directory that does not exist cannot be created either.
    targets.push_back(dir.File("missing/viewer.ini"));
    for (const std::string& target : targets)
        EXPECT_EQ(WriteError(target, "PORT", "COM", "COM1"), "Unable to write to " + target);
    // The failed writes must leave the FIFO a FIFO and the link pointing at /dev/zero, neither
    // replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "fifo.ini"));
    EXPECT_EQ(fs::read_symlink(dir.Path() / "zero.ini"), "/dev/zero");
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"directory.ini", "fifo.ini", "zero.ini"}))
        << "no temporary file left behind";
}

TEST_F(IniFileTest, RelativeNameFollowsTheCurrentDirectory)
{
    // The object is made with a relative name and kept while the directory changes; each call
    // resolves the name against the current directory at that moment.
    TIniFile ini("./viewer.ini");
    fs::create_directory(dir.Path() / "one");
    fs::create_directory(dir.Path() / "viewer.ini");  // unwritable once we are in dir
    {
        WorkingDirectory inOne(dir.Path() / "one");
        ini.WriteString("PORT", "COM", "COM1");
        EXPECT_TRUE(fs::is_regular_file(dir.Path() / "one" / "viewer.ini"));
        EXPECT_EQ(ini.ReadString("PORT", "COM", ""), "COM1");
    }
    WorkingDirectory inDir(dir.Path());
    // Back in dir, viewer.ini is the directory made above, so the read gives the fallback and a
    // write is refused with the relative name.
    EXPECT_EQ(ini.ReadString("PORT", "COM", "COM2"), "COM2");
    EXPECT_EQ(WriteError("./viewer.ini", "PORT", "COM", "COM1"), "Unable to write to ./viewer.ini");
}

TEST_F(IniFileTest, LinksAreWrittenThroughToTheirTarget)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // link, where it points
        // The file that receives the write.
        const char* target;
        bool targetExists;
    };
    // An '@' marks a target made absolute under the temporary root; the others are relative to the
    // link's own directory, so hop.ini pointing to real.ini stays inside conf.
    const Case cases[] = {
        {"relative link into another directory", {{"viewer.ini", "conf/real.ini"}}, "conf/real.ini", true},
        {"absolute link", {{"viewer.ini", "@conf/real.ini"}}, "conf/real.ini", true},
        {"chain of links", {{"viewer.ini", "conf/hop.ini"}, {"conf/hop.ini", "real.ini"}}, "conf/real.ini", true},
        {"link to a missing file", {{"viewer.ini", "conf/new.ini"}}, "conf/new.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("inifile-link");
        fs::create_directory(root.Path() / "conf");
        for (const auto& [link, to] : c.links) {
            // to + 1 skips the '@'.
            const std::string where = to[0] == '@' ? root.File(to + 1) : std::string(to);
            fs::create_symlink(where, root.Path() / link);
        }
        const fs::path target = root.Path() / c.target;
        if (c.targetExists) {
            PutInto(target, "[PORT]\nCOM=COM1\n");
            // Rights of 0640 on the real file must survive the write, showing that the target was
            // written and not replaced through the link.
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }

        TIniFile ini(root.File("viewer.ini"));
        ini.WriteString("PORT", "COM", "COM4");
        EXPECT_EQ(ini.ReadString("PORT", "COM", ""), "COM4");
        // The link itself must stay a link.
        EXPECT_TRUE(fs::is_symlink(root.Path() / "viewer.ini"));
        // An existing target keeps its LF endings; a target first created through the link gets CR
        // LF like any new file.
        EXPECT_EQ(ContentsOf(target), c.targetExists ? "[PORT]\nCOM=COM4\n" : "[PORT]\r\nCOM=COM4\r\n");
        if (c.targetExists) {
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        // Only conf and the link at the root: nothing is written beside the link.
        EXPECT_EQ(FilesIn(root.Path()), (std::vector<std::string>{"conf", "viewer.ini"}));
        // A temporary file could be made beside the target in conf; none may remain.
        for (const std::string& name : FilesIn(root.Path() / "conf"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary file left: " << name;
    }
}

// ---- Rights, tried as a user meets them

// The unprivileged account; root passes every permission check, so the
// rights cases run in a child process that has become this user.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

struct stat Stat(const fs::path& file)
{
    struct stat st {};
    // A failed stat fails the test but still returns a zeroed struct.
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
}

// These values are the child's exit status, so their order gives the numbers 0 to 3 that
// WriteAsUser reads back.
enum class ChildEnd { Written, Refused, OtherError, CannotDropRoot };

// What the child writes, and the largest file it may write (none: no limit).
// Past the limit a write fails part way, as on a full disk.
struct ChildWrite {
    const char* value = "COM4";
    std::optional<rlim_t> fileSizeLimit;
};

// Lets gtest print a ChildEnd by name in failed expectations; the array follows the order of the
// enumerators.
void PrintTo(ChildEnd end, std::ostream* out)
{
    static const char* const names[] = {"Written", "Refused", "OtherError", "CannotDropRoot"};
    *out << names[static_cast<int>(end)];
}

// Runs the write in a child process as NOBODY (as the user running the tests
// when that is not root) and tells how it ended.
ChildEnd WriteAsUser(const std::string& file, const ChildWrite& write)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups, then the group, then the user, because once the user id is no
        // longer root the process may not change its groups.
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(NOGROUP, NOGROUP, NOGROUP) != 0
                || ::setresuid(NOBODY, NOBODY, NOBODY) != 0))
            ::_exit(static_cast<int>(ChildEnd::CannotDropRoot));
        if (write.fileSizeLimit) {
            // A write past the limit then fails with EFBIG instead of ending us.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*write.fileSizeLimit, *write.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(static_cast<int>(ChildEnd::OtherError));
        }
        const std::optional<std::string> error = WriteError(file, "PORT", "COM", write.value);
        // _exit ends the child without running the parent's exit handlers or gtest's teardown a
        // second time.
        if (!error) ::_exit(static_cast<int>(ChildEnd::Written));
        ::_exit(static_cast<int>(*error == "Unable to write to " + file ? ChildEnd::Refused : ChildEnd::OtherError));
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all give OtherError; otherwise the
    // exit status is the ChildEnd the child chose.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return ChildEnd::OtherError;
    return static_cast<ChildEnd>(WEXITSTATUS(status));
}

TEST(IniFileRights, AWriteSucceedsOrFailsAsTheFilesRightsSay)
{
    const bool root = ::geteuid() == 0;
    // As root the file is given to the account the child becomes, so the child is its owner;
    // otherwise the test user already owns it.
    const uid_t user = root ? NOBODY : ::geteuid();
    const gid_t group = root ? NOGROUP : ::getegid();
    const std::string before = "[PORT]\r\nCOM=COM1\r\nBaudRate=57600\r\n";
    // Room for the file as it is but not for a longer value: the write fails
    // part way, whether to the temporary file or in place.
    const ChildWrite tooLong{"/dev/ttyUSB0", before.size() + 4};
    struct Case {
        const char* name;
        mode_t dirMode;
        std::optional<mode_t> fileMode;  // none: no file
        bool fileOfAnotherUser;          // owned by root; needs root to set up
        ChildEnd expected;
        bool inPlace;  // the file keeps its inode
        ChildWrite write = {};
    };
    // inPlace is true when the file must keep its inode, rewritten in place or left as it was, and
    // false when a writable directory lets a new file replace it.
    const Case cases[] = {
        {"writable file, writable directory: replaced", 0777, 0644, false, ChildEnd::Written, false},
        {"read-only file, writable directory: refused", 0777, 0444, false, ChildEnd::Refused, true},
        {"writable file, directory not writable: rewritten in place", 0555, 0644, false, ChildEnd::Written, true},
        {"read-only file, directory not writable: refused", 0555, 0444, false, ChildEnd::Refused, true},
        {"no file, directory not writable: refused", 0555, std::nullopt, false, ChildEnd::Refused, true},
        // The sticky bit forbids replacing another user's file, not writing it.
        {"another's writable file, sticky directory: rewritten in place", 01777, 0666, true, ChildEnd::Written, true},
        // A temporary file that could not be written is no reason to write
        // the file in place.
        {"temporary file cut short: refused, file untouched", 0777, 0644, false, ChildEnd::Refused, true, tooLong},
        {"rewrite in place cut short: refused, former bytes back", 0555, 0644, false, ChildEnd::Refused, true, tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file owned by root can only be made by root, so that case is skipped otherwise.
        if (c.fileOfAnotherUser && !root) continue;
        TempDir top("inifile-rights");
        // The top directory is opened to everyone so a child running as another user can reach
        // dir.
        fs::permissions(top.Path(), fs::perms::all);
        const fs::path dir = top.Path() / "dir";
        const fs::path file = dir / "viewer.ini";
        fs::create_directory(dir);
        ino_t inode = 0;
        if (c.fileMode) {
            PutInto(file, before);
            if (!c.fileOfAnotherUser) {
                ASSERT_EQ(::chown(file.c_str(), user, group), 0);
            }
            ASSERT_EQ(::chmod(file.c_str(), *c.fileMode), 0);
            // The inode recorded here later tells a replaced file from one rewritten in place.
            inode = Stat(file).st_ino;
        }
        // The directory's rights are set after the file is made, since a test user other than root
        // could not create it in a 0555 directory.
        ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);

        const ChildEnd end = WriteAsUser(file.string(), c.write);
        // Rights back, so that a user other than root can remove the directory.
        ::chmod(dir.c_str(), 0755);
        if (end == ChildEnd::CannotDropRoot) GTEST_SKIP() << "cannot become another user to try the rights";
        EXPECT_EQ(end, c.expected);
        if (!c.fileMode) {
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        // Only a write that succeeds turns COM1 into COM4; a refusal, even one cut short part way,
        // must leave the former bytes.
        const std::string after = c.expected == ChildEnd::Written ? "[PORT]\r\nCOM=COM4\r\nBaudRate=57600\r\n" : before;
        EXPECT_EQ(ContentsOf(file), after);
        const struct stat st = Stat(file);
        EXPECT_EQ(st.st_ino == inode, c.inPlace);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        EXPECT_EQ(st.st_mode & 07777, *c.fileMode) << "rights kept";
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"viewer.ini"}) << "no temporary file left";
    }
}

}  // namespace
