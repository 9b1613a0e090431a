#include "vcl/IniFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "inifile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "viewer.ini").string();
    }

    void TearDown() override
    {
        if (fs::current_path() != startDir) fs::current_path(startDir);
        fs::remove_all(dir);
    }

    void Put(const std::string& contents) const { std::ofstream(path, std::ios::binary) << contents; }

    std::string Contents() const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::vector<std::string> FilesInDir() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path startDir = fs::current_path();
    fs::path dir;
    std::string path;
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
        "; written by hand",
        "[PORT]",
        "COM=COM3",
        "  BaudRate  =  57600  ",
        "Empty=",
        "NoEquals",
        ";Commented=yes",
        "[protocol]",
        "Type=Stream",
        "Quoted=\"On Demand\"",
        "Single='x'",
        "Unmatched=\"y",
        "  [ Spaced ]  ",
        "Key=v=w",
        "[PORT]",
        "Later=second PORT section",
    };
    struct Case {
        const char* section;
        const char* ident;
        const char* fallback;
        const char* expected;
    };
    const Case cases[] = {
        {"PORT", "COM", "COM2", "COM3"},
        {"port", "com", "COM2", "COM3"},
        {"PORT", "BaudRate", "", "57600"},
        {"PORT", "Empty", "dflt", ""},
        {"PORT", "NoEquals", "dflt", "dflt"},
        {"PORT", ";Commented", "dflt", "dflt"},
        {"PORT", "Type", "dflt", "dflt"},
        {"PROTOCOL", "TYPE", "On Demand", "Stream"},
        {"Protocol", "Quoted", "", "On Demand"},
        {"Protocol", "Single", "", "x"},
        {"Protocol", "Unmatched", "", "\"y"},
        {"spaced", "key", "", "v=w"},
        {"PORT", "Later", "dflt", "dflt"},
        {"Missing", "COM", "COM2", "COM2"},
        {"PORT", "Missing", "57600  ", "57600"},
    };
    for (const std::string ending : {"\n", "\r\n"}) {
        Put(WithEndings(lines, ending));
        TIniFile ini(path);
        for (const Case& c : cases) {
            EXPECT_EQ(ini.ReadString(c.section, c.ident, c.fallback), c.expected)
                << "[" << c.section << "] " << c.ident << (ending == "\n" ? " (LF)" : " (CR LF)");
        }
    }
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaults)
{
    TIniFile missing(path);
    EXPECT_EQ(missing.ReadString("PORT", "COM", "COM2"), "COM2");
    EXPECT_FALSE(fs::exists(path)) << "reading creates nothing";

    TIniFile directory(dir.string());
    EXPECT_EQ(directory.ReadString("PORT", "COM", "COM2"), "COM2");
}

TEST_F(IniFileTest, ReadsTheFileAgainAtEveryCall)
{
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
    EXPECT_EQ(ini.ReadString("PORT", "COM", ""), value.substr(0, 2047));
    EXPECT_EQ(ini.ReadString("PORT", "Missing", value), value.substr(0, 2047));
}

TEST_F(IniFileTest, NewFileGetsSectionsAndKeysInWriteOrder)
{
    TIniFile ini(path);
    ini.WriteString("PORT", "COM", "COM2");
    ini.WriteString("PORT", "BaudRate", "57600");
    ini.WriteString("PROTOCOL", "Type", "On Demand");

    EXPECT_EQ(Contents(), "[PORT]\r\nCOM=COM2\r\nBaudRate=57600\r\n[PROTOCOL]\r\nType=On Demand\r\n");
    EXPECT_EQ(ini.ReadString("PROTOCOL", "Type", ""), "On Demand");
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"viewer.ini"}) << "no temporary file left behind";
}

TEST_F(IniFileTest, WriteChangesOneLineAndKeepsEveryOtherByte)
{
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* ident;
        const char* value;
        std::string after;
    };
    const std::string comment = "; keep me\r\n";
    const Case cases[] = {
        {"value replaced in place, CR LF kept",
         comment + "[PORT]\r\nCOM=COM1\r\nUnknown=1\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n",
         "port", "com", "COM4",
         comment + "[PORT]\r\nCOM=COM4\r\nUnknown=1\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n"},
        {"value replaced in place, LF kept, spacing kept",
         "[PORT]\n  BaudRate = 9600  \nCOM=COM1\n",
         "PORT", "BaudRate", "115200",
         "[PORT]\n  BaudRate = 115200\nCOM=COM1\n"},
        {"empty value filled",
         "[PORT]\nCOM=\n",
         "PORT", "COM", "COM3",
         "[PORT]\nCOM=COM3\n"},
        {"only the first section of that name",
         "[PORT]\nCOM=COM1\n[PORT]\nCOM=COM2\n",
         "PORT", "COM", "COM3",
         "[PORT]\nCOM=COM3\n[PORT]\nCOM=COM2\n"},
        {"new key after the last key of its section",
         "[PORT]\r\nCOM=COM1\r\n; about the protocol\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n",
         "PORT", "BaudRate", "57600",
         "[PORT]\r\nCOM=COM1\r\nBaudRate=57600\r\n; about the protocol\r\n\r\n[PROTOCOL]\r\nType=Stream\r\n"},
        {"new key in an empty section at the end without a final line ending",
         "[OTHER]\nx=1\n[PORT]",
         "PORT", "COM", "COM1",
         "[OTHER]\nx=1\n[PORT]\nCOM=COM1\n"},
        {"new section at the end, file's LF used",
         "[PORT]\nCOM=COM1",
         "PROTOCOL", "Type", "Stream",
         "[PORT]\nCOM=COM1\n[PROTOCOL]\nType=Stream\n"},
        {"new section in an empty file",
         "",
         "PORT", "COM", "COM1",
         "[PORT]\r\nCOM=COM1\r\n"},
    };
    for (const Case& c : cases) {
        Put(c.before);
        TIniFile(path).WriteString(c.section, c.ident, c.value);
        EXPECT_EQ(Contents(), c.after) << c.name;
    }
}

TEST_F(IniFileTest, WriteKeepsTheFilesPermissions)
{
    Put("[PORT]\nCOM=COM1\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TIniFile(path).WriteString("PORT", "COM", "COM2");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniFileTest, UnwritableTargetRaisesWithTheNameAsGiven)
{
    fs::create_directory(dir / "a-directory");
    const std::string targets[] = {
        (dir / "a-directory").string(),
        (dir / "missing" / "viewer.ini").string(),
    };
    for (const std::string& target : targets) {
        TIniFile ini(target);
        try {
            ini.WriteString("PORT", "COM", "COM1");
            ADD_FAILURE() << "no exception for " << target;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + target);
        }
    }
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"a-directory"}) << "no temporary file left behind";
}

TEST_F(IniFileTest, RelativeNameFollowsTheCurrentDirectory)
{
    TIniFile ini("./viewer.ini");
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "viewer.ini");  // unwritable once we are in dir

    fs::current_path(dir / "one");
    ini.WriteString("PORT", "COM", "COM1");
    EXPECT_TRUE(fs::is_regular_file(dir / "one" / "viewer.ini"));
    EXPECT_EQ(ini.ReadString("PORT", "COM", ""), "COM1");

    fs::current_path(dir);
    EXPECT_EQ(ini.ReadString("PORT", "COM", "COM2"), "COM2");
    try {
        ini.WriteString("PORT", "COM", "COM1");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to write to ./viewer.ini");
    }
}

} // namespace
