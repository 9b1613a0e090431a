// The class library's settings-file class: a text file in the Windows
// profile format, "[section]" lines each followed by "key=value" lines.
//
// Reading: section and key names match without regard to (ASCII) case;
// blanks around names and values are ignored; a value in matching single or
// double quotes loses them; lines starting with ';' are comments; LF and
// CR LF files both read. A missing file, section or key gives the default
// (trailing blanks removed). Values, read or default, are cut to 2047
// characters. The file is read again at every call: nothing is cached.
// Only a regular file is read: anything else in its place (a FIFO, a
// device, a directory) reads as missing, at once, and a write to it fails.
//
// Writing: the file is rewritten with one line changed or added and every
// other byte kept. An existing key keeps its line, name and spacing; only
// its value changes. A new key goes after the last key of its section, a new
// section at the end of the file. Added lines take the file's own line
// ending (that of its first line), CR LF in a new file, and sections are not
// separated by blank lines. A lone CR as the file's last byte ends its last
// line, for reading and writing alike: a line added after it completes it
// to CR LF.
//
// Whether a write may happen is the file's own rights' say, as for the
// platform's write: a file the user may not write, or a missing one in a
// directory the user may not write, fails. The new contents go to a
// temporary file beside the file, renamed over it, so a reader sees the old
// file or the new one; only where the directory forbids that (no right to
// change it, or mounted read-only) is the file rewritten in place. A write
// that fails leaves the file as it was: after no space or an I/O error the
// temporary file is removed and the file is left alone, and a rewrite in
// place that fails part way puts the former bytes back.
//
// The name is used as given (a relative one against the current directory
// at each call); a symbolic link is written through to the file it leads to
// and stays a link.
#pragma once

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

class TIniFile : public TObject {
public:
    // Touches no file.
    explicit TIniFile(const AnsiString& FileName) : FFileName(FileName) {}

    const AnsiString& FileName() const { return FFileName; }

    AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Default) const;

    // Throws Exception "Unable to write to <FileName>" when the file cannot
    // be read (other than missing) or written; the file is then unchanged.
    void WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value);

private:
    AnsiString FFileName;
};
