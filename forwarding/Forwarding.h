// The forwarding client's process-wide state: set by the network buttons,
// read by the display for every gaze sample. Window's thread only.
#pragma once

#include "forwarding/Record.h"
#include "platform/Winsock.h"

#include <netinet/in.h>

// Records go to the server while this is set ("Start Transfer" to "Stop
// Transfer" or "Disconnect").
extern bool TransferOn;
// The socket of the last "Connect" (0 before the first); keeps its number
// after "Disconnect" closed it.
extern SOCKET ServerSocket;
// The server's address as the last "Connect" filled it.
extern sockaddr_in ServerAddr;
// The record of the last gaze sample; all zero at start.
extern char NetRecord[NET_RECORD_SIZE];

// Puts the forwarding client as at start: the four above, no record
// remainder waiting (forgotten, not sent), the connect's bound and its
// TCP_NODELAY choice. Closes nothing: the socket is "Disconnect"'s to close.
void ResetForwardingState();

static_assert(sizeof(sockaddr_in) == 16, "the server address is the 16-byte IPv4 socket address");
