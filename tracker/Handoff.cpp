#include "tracker/Handoff.h"

#include "tracker/ReceiveThr.h"

THandoff TakePostedPacket(HANDLE /*mutex*/, TReceiveThr& receiver, WPARAM /*stored*/, LPARAM buffer,
                          std::uint8_t (&)[PACKET_BUFFER_SIZE], std::uint8_t (&)[PACKET_BUFFER_SIZE], int&,
                          const std::function<void()>&)
{
    receiver.ReleaseBuffer(buffer);
    return THandoff::Dropped;
}
