// Sending records without ever waiting on the server, and without tearing
// one: the server cuts the stream every NET_RECORD_SIZE bytes, so a record
// goes on the connection whole or not at all.
#pragma once

#include "forwarding/Record.h"
#include "platform/Winsock.h"

#include <chrono>
#include <cstddef>

// Sends the record without blocking. When the kernel takes only part of it,
// the rest is kept and goes out before any byte of a later record; while
// such a remainder waits, a new record is dropped whole. Returns
// NET_RECORD_SIZE for a record that went out or is committed whole,
// SOCKET_ERROR (errno set) for one dropped or whose send failed. Never
// raises SIGPIPE.
int SendRecord(SOCKET s, const char (&record)[NET_RECORD_SIZE]);

// Bytes of a committed record still waiting for the socket (0 for any other
// socket).
std::size_t RecordRemainder(SOCKET s);

// Forgets a waiting remainder without sending it; the socket is left alone.
void ForgetRemainder();

// How long a waiting remainder may hold "Disconnect" before the close.
inline constexpr std::chrono::milliseconds CLOSE_FLUSH_BOUND{100};

// Gives a waiting remainder up to CLOSE_FLUSH_BOUND to go out, then closes
// the socket; what did not go out by then is forgotten.
void CloseServer(SOCKET s);
