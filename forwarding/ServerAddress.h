// The socket and the server address that "Connect" makes before it connects.
#pragma once

#include "platform/Winsock.h"

#include <cstdint>
#include <netinet/in.h>

// A new IPv4 stream socket; a negative value (errno set) when none could be
// made.
SOCKET MakeServerSocket();

// The 16-byte IPv4 address of `address`, dotted decimal as inet_addr reads
// it (no name is looked up; a text that is no address gives INADDR_NONE,
// which the connect then fails on), and `port`: family, port and address in
// network byte order, every other byte zero.
sockaddr_in ServerAddress(const char* address, std::uint16_t port);
