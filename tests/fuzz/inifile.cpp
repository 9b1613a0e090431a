// TIniFile over arbitrary file contents. The first three input bytes pick a
// section, a key and a value from small tables; the rest is the file. Reads
// never fail and give at most 2047 characters; a write changes at most one
// line of the old file (every other byte stays), and the key then reads back
// as written.
#include "vcl/IniFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

const char* const Sections[] = {"PORT", "PROTOCOL", "port", " PORT ", "a", "x y"};
const char* const Keys[] = {"COM", "BaudRate", "Type", "type", " COM ", "k"};
const std::string Values[] = {"COM2", "57600", "On Demand", "", "x=y", "[s]", "a b", std::string(2047, 'v')};

template <typename T, std::size_t N>
const T& Pick(const T (&table)[N], std::uint8_t byte)
{
    return table[byte % N];
}

// A directory of our own, in memory where the machine has one (the class
// syncs every write to disk).
const std::string& FilePath()
{
    static const std::string path = [] {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0) {
            base = std::filesystem::temp_directory_path();
        }
        std::string dir = (base / "q7300-fuzz-inifile-XXXXXX").string();
        if (!::mkdtemp(dir.data())) std::abort();
        static const std::string removeAtExit = dir;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return dir + "/viewer.ini";
    }();
    return path;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const std::string section = Pick(Sections, data[0]);
    const std::string key = Pick(Keys, data[1]);
    const std::string& value = Pick(Values, data[2]);
    const std::string before(reinterpret_cast<const char*>(data + 3), size - 3);

    const std::string& path = FilePath();
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << before;

    TIniFile ini(path);
    for (const char* s : Sections) {
        for (const char* k : Keys) {
            if (ini.ReadString(s, k, "").size() > 2047) std::abort();
        }
    }

    ini.WriteString(section, key, value);
    const std::string after = Contents(path);

    // The part that changed, between the longest common head and tail.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head
           && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    if (before.substr(head, before.size() - head - tail).find('\n') != std::string::npos) std::abort();

    if (ini.ReadString(section, key, "<missing>") != value) std::abort();
    return 0;
}
