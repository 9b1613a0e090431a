// The tracker's packet format: type codes, decoded lengths and the
// unpacking of a stream packet from its 7-in-8 wire form.
//
// On the wire every packet starts with a byte whose bit 7 is set (the start
// mark) and whose low 7 bits are the type. The decoded record is cut into
// groups of 7 bytes; each group travels as its bytes with bit 7 cleared,
// followed by one byte holding the group's bit 7s (bit j for byte j).
#pragma once

#include <cstdint>

enum TPacketType : std::uint8_t {
    ptNormal = 0,        // gaze sample
    ptTargetPoint = 1,   // target point
    ptUncalibrated = 2,  // uncalibrated sample
};

// Decoded lengths, type byte included.
inline constexpr std::uint8_t NORMAL_LENGTH = 8;
inline constexpr std::uint8_t TARGET_POINT_LENGTH = 7;
inline constexpr std::uint8_t UNCALIBRATED_LENGTH = 18;

// Raw and decoded packets are held in arrays of this size.
inline constexpr int PACKET_BUFFER_SIZE = 30;

// The start mark of a stream packet.
inline constexpr std::uint8_t START_MARK = 0x80;

// Decoded length of a packet type; 0 for a type of no known kind.
constexpr int DecodedLength(std::uint8_t type)
{
    switch (type) {
    case ptNormal:
        return NORMAL_LENGTH;
    case ptTargetPoint:
        return TARGET_POINT_LENGTH;
    case ptUncalibrated:
        return UNCALIBRATED_LENGTH;
    default:
        return 0;
    }
}

// Number of wire bytes a decoded record of `length` bytes occupies
// (length > 0): the bytes plus one high-bits byte per group of 7.
constexpr int WireLength(int length)
{
    return length + (length - 1) / 7 + 1;
}

// Unpacks the raw stream packet `raw` (start mark already cleared by the
// caller) into `decoded`, writing exactly `length` bytes (length >= 1).
// Reads WireLength(length) raw bytes. Returns the number of bytes written.
// Raw bytes are taken whole: a raw byte with bit 7 set keeps it.
int DecodePacket(const std::uint8_t* raw, std::uint8_t* decoded, int length);
