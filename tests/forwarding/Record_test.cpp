/*
 * Checks that WriteNetRecord writes the text of its two numbers into a record of NET_RECORD_SIZE
 * bytes and returns the text's length. It also checks that every byte after the text is zero, so a
 * shorter text leaves no trace of a longer one written before.
 */
#include "forwarding/Record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const char (&record)[NET_RECORD_SIZE])
{
    return std::string(record, NET_RECORD_SIZE);
}

// The text, its zero byte at the text's length, zeros after it.
std::string Expected(const std::string& text)
{
    return text + std::string(NET_RECORD_SIZE - text.size(), '\0');
}

TEST(NetRecord, TextZeroByteAndZerosToTheFixedSize)
{
    const struct {
        int x, y;
        const char* text;
    } cases[] = {
        {50, 7, "50  7\n"},
        {100, 100, "100  100\n"},
        {0, 0, "0  0\n"},
        {49, 49, "49  49\n"},
    };
    for (const auto& c : cases) {
        char record[NET_RECORD_SIZE];
        // Filling with '#' first exposes any byte the write leaves unset, since Expected wants
        // zeros right to the end.
        std::fill(std::begin(record), std::end(record), '#');
        EXPECT_EQ(WriteNetRecord(record, c.x, c.y), static_cast<int>(std::string(c.text).size()));
        EXPECT_EQ(Bytes(record), Expected(c.text)) << c.x << "/" << c.y;
    }
}

TEST(NetRecord, ShorterTextLeavesNoDigitsOfTheLongerOneBefore)
{
    char record[NET_RECORD_SIZE] = {};
    WriteNetRecord(record, 100, 100);
    // Over "100  100\n", a write that only ended its text with a zero byte would leave "00\n" at
    // bytes 6 to 8.
    WriteNetRecord(record, 0, 0);
    EXPECT_EQ(Bytes(record), Expected("0  0\n"));
}

}  // namespace
