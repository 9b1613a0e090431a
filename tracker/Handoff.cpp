#include "tracker/Handoff.h"

#include "platform/NamedMutex.h"
#include "tracker/ReceiveThr.h"

#include <cstring>

namespace {

// Gives the buffer back to the receive thread however the hand-off ends,
// exceptions from the display included.
class BufferRelease {
public:
    BufferRelease(TReceiveThr& receiver, LPARAM buffer) : FReceiver(receiver), FBuffer(buffer) {}
    ~BufferRelease() { FReceiver.ReleaseBuffer(FBuffer); }
    BufferRelease(const BufferRelease&) = delete;
    BufferRelease& operator=(const BufferRelease&) = delete;

private:
    TReceiveThr& FReceiver;
    LPARAM FBuffer;
};

class MutexRelease {
public:
    explicit MutexRelease(HANDLE mutex) : FMutex(mutex) {}
    ~MutexRelease() { ReleaseMutex(FMutex); }
    MutexRelease(const MutexRelease&) = delete;
    MutexRelease& operator=(const MutexRelease&) = delete;

private:
    HANDLE FMutex;
};

// A packet is whole when it starts with a start mark and holds at least its
// type's wire length; a type without a decoded length needs its start byte
// only. Nothing stored at all (the first post after start-up) is no packet.
bool IsWholePacket(const std::uint8_t* buffer, WPARAM stored)
{
    if (stored == 0 || !(buffer[0] & START_MARK)) return false;
    const int length = DecodedLength(buffer[0] & ~START_MARK);
    return length == 0 || stored >= static_cast<WPARAM>(WireLength(length));
}

}  // namespace

THandoff TakePostedPacket(HANDLE mutex, TReceiveThr& receiver, WPARAM stored, LPARAM buffer,
                          std::uint8_t (&raw)[PACKET_BUFFER_SIZE], std::uint8_t (&packet)[PACKET_BUFFER_SIZE],
                          int& length, const std::function<void()>& whileHeld)
{
    const BufferRelease bufferRelease(receiver, buffer);
    if (WaitForSingleObject(mutex, HANDOFF_MUTEX_WAIT_MS) != WAIT_OBJECT_0) return THandoff::Dropped;
    const MutexRelease mutexRelease(mutex);

    // The thread does not write a posted buffer before it is given back, so
    // it can be read here as it was posted.
    const auto* posted = reinterpret_cast<const std::uint8_t*>(buffer);
    if (!IsWholePacket(posted, stored)) return THandoff::Refused;

    std::memcpy(raw, posted, PACKET_BUFFER_SIZE);
    raw[0] &= static_cast<std::uint8_t>(~START_MARK);
    length = DecodedLength(raw[0]);
    if (length != 0) DecodePacket(raw, packet, length);
    if (whileHeld) whileHeld();
    return THandoff::Taken;
}
