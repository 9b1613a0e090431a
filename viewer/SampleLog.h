// The sample log data.out: one line per gaze sample shown while it is open,
// created afresh by "Continuous" and closed by "Stop". Window's thread only.
#pragma once

#include "vcl/ExtCtrls.h"
#include "vcl/SysUtils.h"

#include <memory>
#include <string>
#include <sys/types.h>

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
    bool IsOpen() const { return FFile >= 0; }
    // The four values separated by two blanks, ended by CR LF. Buffered:
    // a line reaches the file within about half a second, together with the
    // lines written after it, and at Close at the latest. Nothing while
    // closed.
    void WriteLine(const AnsiString& a, const AnsiString& b, const AnsiString& c, const AnsiString& d);
    // Writes the buffered lines now.
    void Flush();
    // Flushes and closes; nothing when closed.
    void Close();

private:
    // Appends FPending to the file; a write that fails part way is cut back
    // to its last whole line.
    void WritePending();

    int FFile = -1;
    // Whole lines not yet written, and the file's size: the end of the last
    // whole line written.
    std::string FPending;
    off_t FWritten = 0;
    // Flushes the lines a while after the first of them; runs only while
    // lines wait. Made by Create and gone at Close, so that no timer
    // outlives the window's event loop.
    std::unique_ptr<TTimer> FFlushTimer;
};

inline constexpr const char* SAMPLE_LOG_FILE = "data.out";

// The process's sample log.
extern TSampleLog LogFile;
