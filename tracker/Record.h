// The fields of a decoded record, each read where the format puts it. A word
// is an unsigned 16-bit value stored big-endian in two bytes; a byte field is
// unsigned. A view reads only the bytes its kind's decoded length covers and
// holds no copy: it reads the record as it is when asked.
#pragma once

#include "tracker/Decode.h"

#include <cstdint>

// The word whose first (high) byte is at p: 0 to 65535.
constexpr int RecordWord(const std::uint8_t* p)
{
    return p[0] * 256 + p[1];
}

// Byte 0 of every record: its TPacketType, or any other value for a type of
// no known kind.
constexpr std::uint8_t RecordType(const std::uint8_t* record)
{
    return record[0];
}

// A view of a decoded record's bytes, for the views of each kind below.
class TRecordView {
public:
    constexpr explicit TRecordView(const std::uint8_t* record) : FBytes(record) {}

protected:
    constexpr int Byte(int at) const { return FBytes[at]; }
    constexpr int Word(int at) const { return RecordWord(&FBytes[at]); }

private:
    const std::uint8_t* FBytes;
};

// A gaze sample (ptNormal, NORMAL_LENGTH bytes).
class TGazeSampleRecord : public TRecordView {
public:
    using TRecordView::TRecordView;

    constexpr int PupilDiameter() const { return Word(1); }
    constexpr int ScenePlane() const { return Byte(3); }
    constexpr int Horizontal() const { return Word(4); }
    constexpr int Vertical() const { return Word(6); }
};

// A target point (ptTargetPoint, TARGET_POINT_LENGTH bytes).
class TTargetPointRecord : public TRecordView {
public:
    using TRecordView::TRecordView;

    constexpr int Position() const { return Word(1); }
    constexpr int Horizontal() const { return Word(3); }
    constexpr int Vertical() const { return Word(5); }
};

// An uncalibrated sample (ptUncalibrated, UNCALIBRATED_LENGTH bytes): a gaze
// sample's four fields at the same places, then the raw positions, each the
// difference of two words (-65535 to 65535), and an extra data word.
class TUncalibratedRecord : public TGazeSampleRecord {
public:
    using TGazeSampleRecord::TGazeSampleRecord;

    constexpr int RawHorizontal() const { return Word(8) - Word(12); }
    constexpr int RawVertical() const { return Word(10) - Word(14); }
    // Shown in hexadecimal.
    constexpr int ExtraData() const { return Word(16); }
};
