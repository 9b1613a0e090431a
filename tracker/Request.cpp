#include "tracker/Request.h"

#include "serial/COM.h"

TReply RequestReply(TCOM& /*com*/, std::uint8_t (&)[PACKET_BUFFER_SIZE], int&)
{
    return {0, false};
}
