#include "viewer/SampleLog.h"

TSampleLog LogFile;

namespace {

// Large enough that a second of samples at many times the line rate costs
// one write.
constexpr std::size_t LOG_BUFFER_SIZE = 256 * 1024;

} // namespace

TSampleLog::~TSampleLog()
{
    Close();
}

void TSampleLog::Create(const char* name)
{
    Close();
    // Binary: the line ends are written as they must reach the file.
    FFile = std::fopen(name, "wb");
    if (!FFile) return;
    if (!FBuffer) FBuffer = std::make_unique<char[]>(LOG_BUFFER_SIZE);
    std::setvbuf(FFile, FBuffer.get(), _IOFBF, LOG_BUFFER_SIZE);
}

void TSampleLog::WriteLine(const AnsiString& a, const AnsiString& b, const AnsiString& c, const AnsiString& d)
{
    if (FFile) std::fprintf(FFile, "%s  %s  %s  %s\r\n", a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

void TSampleLog::Close()
{
    if (!FFile) return;
    std::fclose(FFile);
    FFile = nullptr;
}
