// The sample log data.out: one line per gaze sample shown while it is open,
// created afresh by "Continuous" and closed by "Stop". Window's thread only.
#pragma once

#include "vcl/SysUtils.h"

#include <cstdio>
#include <memory>

class TSampleLog {
public:
    TSampleLog() = default;
    // A log still open at exit is flushed and closed here.
    ~TSampleLog();

    TSampleLog(const TSampleLog&) = delete;
    TSampleLog& operator=(const TSampleLog&) = delete;

    // Creates `name` empty in the working directory, replacing any file of
    // that name. A file that cannot be created leaves the log closed, without
    // a word.
    void Create(const char* name);
    bool IsOpen() const { return FFile != nullptr; }
    // The four values separated by two blanks, ended by CR LF. Buffered:
    // lines reach the file at Close at the latest. Nothing while closed.
    void WriteLine(const AnsiString& a, const AnsiString& b, const AnsiString& c, const AnsiString& d);
    // Flushes and closes; nothing when closed.
    void Close();

private:
    std::FILE* FFile = nullptr;
    std::unique_ptr<char[]> FBuffer;
};

inline constexpr const char* SAMPLE_LOG_FILE = "data.out";

// The process's sample log.
extern TSampleLog LogFile;
