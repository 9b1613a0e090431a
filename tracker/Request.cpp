#include "tracker/Request.h"

#include "serial/COM.h"

#include <cstring>

TReply RequestReply(TCOM& com, std::uint8_t (&packet)[PACKET_BUFFER_SIZE], int& length)
{
    com.Purge();
    const BYTE request = 0;
    com.WriteByte(&request);

    // Read aside: a reply that is not whole must leave the last whole packet.
    std::uint8_t reply[PACKET_BUFFER_SIZE];
    DWORD count = 0;
    if (!com.Read(reply, PACKET_BUFFER_SIZE, &count) || count == 0) return {0, false};

    // The reply is the decoded record itself: its first byte as received is
    // the type, a start mark making it a type of no known kind.
    const int replyLength = DecodedLength(reply[0]);
    if (static_cast<int>(count) < replyLength) return {static_cast<int>(count), false};
    std::memcpy(packet, reply, count);
    length = replyLength;
    return {static_cast<int>(count), true};
}
