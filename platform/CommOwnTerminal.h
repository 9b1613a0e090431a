// The terminals a port must never be: the program's own. Opened as a port
// and set raw, the shell the program was started from would be left without
// echo or line editing, and the program's own output would be mangled.
#pragma once

// Whether the terminal behind `fd` is this process's controlling terminal,
// under whatever name it was opened (its own, /dev/tty, a link), or the
// terminal of its standard input, output or error. False for a descriptor
// that is no terminal.
bool IsOwnTerminal(int fd);
