#include "vcl/IniFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The platform reads a value into a buffer of 2048 characters.
inline constexpr std::size_t MAX_VALUE_LENGTH = 2047;
// As many links as the kernel follows in one path before it gives up.
inline constexpr int MAX_LINK_HOPS = 40;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// One line of the file: where it starts, its text without the line ending,
// and how long that ending is (0 for a last line without one).
struct Line {
    std::size_t offset;
    std::string_view text;
    std::size_t endingLength;
};

std::vector<Line> SplitLines(std::string_view contents)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < contents.size()) {
        const std::size_t newline = contents.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? contents.size() : newline;
        std::size_t textEnd = end;
        if (textEnd > start && contents[textEnd - 1] == '\r') --textEnd;
        const std::size_t next = newline == std::string_view::npos ? end : end + 1;
        lines.push_back({start, contents.substr(start, textEnd - start), next - textEnd});
        start = next;
    }
    return lines;
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const std::size_t close = text.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(text.substr(1, close - 1));
}

// A "key=value" line: the key, and where its value starts and ends within
// the line's text. Comments and lines without '=' are no entries.
struct Entry {
    std::string_view key;
    std::size_t valueBegin;
    std::size_t valueEnd;
};

std::optional<Entry> EntryOf(std::string_view text)
{
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::size_t valueBegin = equals + 1;
    std::size_t valueEnd = text.size();
    while (valueBegin < valueEnd && IsBlank(text[valueBegin])) ++valueBegin;
    while (valueEnd > valueBegin && IsBlank(text[valueEnd - 1])) --valueEnd;
    return Entry{Trim(text.substr(0, equals)), valueBegin, valueEnd};
}

// Where a key is in the file, as far as it was found.
struct Position {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastEntryLine = 0;  // the header when the section has no key
};

Position Find(const std::vector<Line>& lines, std::string_view section, std::string_view ident)
{
    Position found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name) continue;
        if (found.sectionLine) break;  // the next section: ours has ended
        if (!SameName(*name, section)) continue;
        found.sectionLine = i;
        found.lastEntryLine = i;
        for (std::size_t j = i + 1; j < lines.size() && !SectionName(lines[j].text); ++j) {
            const auto entry = EntryOf(lines[j].text);
            if (!entry) continue;
            found.lastEntryLine = j;
            if (!found.keyLine && SameName(entry->key, ident)) found.keyLine = j;
        }
    }
    return found;
}

// The whole file, or nothing with errno set. Only a regular file is read:
// a FIFO would block until someone writes to it, a device such as /dev/zero
// never ends, and opening a device at all may act on it (a serial line's
// modem lines), so anything else is refused from its status before it is
// opened, and again from the open file in case it was swapped meanwhile.
// What is read is bounded by the size the file had when it was opened.
std::optional<std::string> ReadFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    std::string contents;
    char chunk[8192];
    while (contents.size() < size) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, size - contents.size()));
        if (got > 0) {
            contents.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
    }
    ::close(fd);
    return contents;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Where a write lands: the name itself or, through symbolic links, the file
// they lead to (which need not exist yet). Nothing on a loop of links.
std::optional<std::string> FollowLinks(std::string path)
{
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
        std::vector<char> target(PATH_MAX);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
        const std::string_view link(target.data(), static_cast<std::size_t>(length));
        // A relative target is taken from the link's own directory.
        const std::size_t slash = path.rfind('/');
        path = (link.front() == '/' || slash == std::string::npos ? std::string() : path.substr(0, slash + 1))
               + std::string(link);
    }
    return std::nullopt;
}

// How a replacement through a temporary file ended.
enum class Replacement {
    Done,
    // The directory may not be changed: no right to create the temporary
    // file or to rename it over the file, or a read-only directory.
    NotPermitted,
    // Anything else (no space, a size limit, an I/O error): the file must not
    // be touched either.
    Failed,
};

bool IsRefusal(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Writes `contents` to a new file beside `path` and renames it over `path`.
// The temporary file is gone again whenever this fails.
Replacement ReplaceFile(const std::string& path, std::string_view contents)
{
    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return IsRefusal(errno) ? Replacement::NotPermitted : Replacement::Failed;
    }
    if (fd < 0) return Replacement::Failed;

    struct stat existing {};
    bool ok = true;
    if (::stat(path.c_str(), &existing) == 0) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return Replacement::Done;
    // Only the rename can be refused for the directory's rights (a sticky
    // directory and another user's file); a write that failed is a failure.
    const Replacement result = ok && IsRefusal(errno) ? Replacement::NotPermitted : Replacement::Failed;
    ::unlink(temporary.c_str());
    return result;
}

bool WriteFromStart(int fd, std::string_view data)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data);
}

// Writes `contents` over the open file from its start and cuts it there.
// Not atomic: the way a writable file in a directory the user may not
// change is written at all. Writing before cutting never shows a reader an
// empty file when the size stays. A rewrite that fails part way (no space,
// a size limit) puts the former bytes and length back; they fit where they
// were.
bool RewriteInPlace(int fd, std::string_view contents, std::string_view former)
{
    if (WriteFromStart(fd, contents) && ::ftruncate(fd, static_cast<off_t>(contents.size())) == 0 && ::fsync(fd) == 0)
        return true;
    if (WriteFromStart(fd, former) && ::ftruncate(fd, static_cast<off_t>(former.size())) == 0) ::fsync(fd);
    return false;
}

// Puts `contents` into the file at `path` (no link), which held `former`,
// failing where the platform's write fails: a file the user may not write,
// a directory the user may not create the missing file in, anything but a
// regular file. Atomic wherever the directory lets a temporary file be made
// beside the file and renamed over it; the file is rewritten in place only
// where it does not. A failed write leaves the file as it was.
bool SaveFile(const std::string& path, std::string_view contents, std::string_view former)
{
    // Anything but a regular file is refused before it is opened, as for a
    // read: opening a device may act on it.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return false;
    // Opening for writing asks what the platform's write asks: the rights,
    // a read-only mount. Without blocking on a FIFO put in the file's place
    // meanwhile, which the open file's own status then refuses.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) return false;
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        return false;
    }
    const Replacement replaced = ReplaceFile(path, contents);
    bool ok = replaced == Replacement::Done
              || (replaced == Replacement::NotPermitted && fd >= 0 && RewriteInPlace(fd, contents, former));
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    return ok;
}

// Ends the text's last line before a line is added after it: a last line
// without an ending gets the file's; a lone CR at the very end already is a
// line end, which the LF completes.
void EndLastLine(std::string& text, const std::string& ending)
{
    if (text.empty() || text.back() == '\n') return;
    text += text.back() == '\r' ? "\n" : ending;
}

AnsiString Cut(std::string_view value)
{
    return AnsiString(value.substr(0, MAX_VALUE_LENGTH));
}

}  // namespace

AnsiString TIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Default) const
{
    std::string_view fallback = Default;
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);

    const std::optional<std::string> contents = ReadFile(FFileName);
    if (!contents) return Cut(fallback);
    const std::vector<Line> lines = SplitLines(*contents);
    const Position found = Find(lines, Trim(Section), Trim(Ident));
    if (!found.keyLine) return Cut(fallback);

    const std::string_view text = lines[*found.keyLine].text;
    const Entry entry = *EntryOf(text);
    std::string_view value = text.substr(entry.valueBegin, entry.valueEnd - entry.valueBegin);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return Cut(value);
}

void TIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value)
{
    const auto fail = [this] { throw Exception("Unable to write to " + FFileName); };

    // A link is written through: the file it leads to changes, the link stays.
    const std::optional<std::string> target = FollowLinks(FFileName);
    if (!target) fail();
    std::optional<std::string> read = ReadFile(*target);
    if (!read && errno != ENOENT) fail();
    const std::string contents = read ? std::move(*read) : std::string();

    const std::size_t firstNewline = contents.find('\n');
    const std::string ending =
        firstNewline != std::string::npos && (firstNewline == 0 || contents[firstNewline - 1] != '\r') ? "\n" : "\r\n";

    const std::string_view section = Trim(Section);
    const std::string_view ident = Trim(Ident);
    const std::vector<Line> lines = SplitLines(contents);
    const Position found = Find(lines, section, ident);

    std::string updated;
    if (found.keyLine) {
        // Same line, same key and spacing; only the value changes.
        const Line& line = lines[*found.keyLine];
        const Entry entry = *EntryOf(line.text);
        const std::size_t valueBegin = entry.valueBegin < entry.valueEnd ? entry.valueBegin : line.text.find('=') + 1;
        updated = contents.substr(0, line.offset + valueBegin);
        updated += Value;
        updated += contents.substr(line.offset + line.text.size());
    } else if (found.sectionLine) {
        const Line& after = lines[found.lastEntryLine];
        const std::size_t insertAt = after.offset + after.text.size() + after.endingLength;
        updated = contents.substr(0, insertAt);
        EndLastLine(updated, ending);
        updated.append(ident).append("=").append(Value).append(ending);
        updated += contents.substr(insertAt);
    } else {
        updated = contents;
        EndLastLine(updated, ending);
        updated.append("[").append(section).append("]").append(ending);
        updated.append(ident).append("=").append(Value).append(ending);
    }

    if (!SaveFile(*target, updated, contents)) fail();
}
