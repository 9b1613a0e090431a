#include "forwarding/Forwarding.h"

bool TransferOn = false;
SOCKET ServerSocket = 0;
sockaddr_in ServerAddr = {};
char NetRecord[NET_RECORD_SIZE] = {};
