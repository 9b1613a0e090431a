#include "viewer/SampleLog.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TSampleLog LogFile;

namespace {

// How long a line may wait for the lines after it: at the line rate half a
// second of samples still goes out in one write, and a kill or a crash
// loses no more than that.
constexpr unsigned FLUSH_DELAY_MS = 500;
// Beyond this the lines go out at once: far more than the flush delay
// gathers at many times the line rate.
constexpr std::size_t LOG_BUFFER_SIZE = 256 * 1024;

}  // namespace

TSampleLog::~TSampleLog()
{
    Close();
}

void TSampleLog::Create(const char* name)
{
    Close();
    FFile = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFile < 0) return;
    FWritten = 0;
    FPending.reserve(LOG_BUFFER_SIZE);
    FFlushTimer = std::make_unique<TTimer>(nullptr);
    FFlushTimer->SetEnabled(false);
    FFlushTimer->SetInterval(FLUSH_DELAY_MS);
    FFlushTimer->OnTimer = [this](TObject*) { Flush(); };
}

void TSampleLog::WriteLine(const AnsiString& a, const AnsiString& b, const AnsiString& c, const AnsiString& d)
{
    if (FFile < 0) return;
    if (FPending.empty()) FFlushTimer->SetEnabled(true);
    // The line ends are written as they must reach the file.
    FPending.append(a).append("  ").append(b).append("  ").append(c).append("  ").append(d).append("\r\n");
    if (FPending.size() >= LOG_BUFFER_SIZE) Flush();
}

void TSampleLog::Flush()
{
    if (FFile < 0) return;
    FFlushTimer->SetEnabled(false);
    if (FPending.empty()) return;
    WritePending();
    FPending.clear();
}

void TSampleLog::WritePending()
{
    // write(2), not a stdio stream: a stream's full buffer goes out cut
    // mid-line, and a kill right after leaves that part of a line behind.
    std::size_t done = 0;
    while (done < FPending.size()) {
        const ssize_t n = ::write(FFile, FPending.data() + done, FPending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done == FPending.size()) {
        FWritten += static_cast<off_t>(done);
        return;
    }
    // A full disk: the lines that did not fit are lost, and so is the part
    // of a line that did.
    const std::size_t lastEnd = done == 0 ? std::string::npos : FPending.rfind('\n', done - 1);
    const off_t whole = FWritten + static_cast<off_t>(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    const off_t end = FWritten + static_cast<off_t>(done);
    FWritten = whole < end && ::ftruncate(FFile, whole) == 0 && ::lseek(FFile, whole, SEEK_SET) == whole ? whole : end;
}

void TSampleLog::Close()
{
    if (FFile < 0) return;
    Flush();
    ::close(FFile);
    FFile = -1;
    FFlushTimer.reset();
}
