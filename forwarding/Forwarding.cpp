/*
 * Defines the forwarding client's globals and puts them back to their start values, including the
 * connect bound and the TCP_NODELAY choice.
 */
#include "forwarding/Forwarding.h"

#include "forwarding/Connect.h"
#include "forwarding/RecordSender.h"

#include <cstring>

bool TransferOn = false;
SOCKET ServerSocket = 0;
sockaddr_in ServerAddr = {};
char NetRecord[NET_RECORD_SIZE] = {};

void ResetForwardingState()
{
    TransferOn = false;
    ServerSocket = 0;
    ServerAddr = {};
    std::memset(NetRecord, 0, sizeof NetRecord);
    ForgetRemainder();
    ConnectTimeout = CONNECT_TIMEOUT;
    ConnectNoDelay = CONNECT_NO_DELAY;
}
