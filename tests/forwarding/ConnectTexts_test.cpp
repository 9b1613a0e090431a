/*
 * Tests the forwarding text helpers. DecimalValue is checked against a table of inputs, PortOf
 * against its cut to 16 bits, and CopyConnectText against its limit inside the fixed ConnectText
 * buffer.
 */
#include "forwarding/ConnectTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ConnectTexts, PortTextReadAsTheRuntimeDecimalConversionThenLow16Bits)
{
    const struct {
        const char* text;
        int value;
        int port;
    } cases[] = {
        {"5501", 5501, 5501},
        {"05501", 5501, 5501},
        {"   5501", 5501, 5501},
        {"\t\n\v\f\r 5501", 5501, 5501},
        {"5501abc", 5501, 5501},
        {"55 01", 55, 55},
        {"+5501", 5501, 5501},
        {"-1", -1, 65535},
        {"65535", 65535, 65535},
        {"65536", 65536, 0},
        {"71037", 71037, 5501},
        {"2147483647", 2147483647, 65535},
        {"4294967297", 1, 1},  // wraps: no overflow check
        {"-2147483648", -2147483647 - 1, 0},
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"- 5", 0, 0},
        {"+-5", 0, 0},
        {"0x15", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalValue(c.text), c.value) << '"' << c.text << '"';
        // PortOf keeps the low 16 bits, so 71037 - 65536 gives 5501, -1 gives 65535 and 65536
        // gives 0.
        EXPECT_EQ(PortOf(DecimalValue(c.text)), c.port) << '"' << c.text << '"';
    }
}

TEST(ConnectTexts, CopyIsCutToItsFirst255Characters)
{
    const struct {
        std::string text;
        std::string copy;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"", ""},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(255, 'a') + "bcd", std::string(255, 'a')},
        {std::string(1000, ' ') + "5501", std::string(255, ' ')},
        {std::string("55\0"
                     "01",
                     5),
         "55"},  // a C copy ends at the first zero byte
    };
    for (const auto& c : cases) {
        ConnectText copy;
        // Filling the buffer with '#' first shows that the copy writes its own terminating zero.
        // Without that zero, '#' characters would end up in the compared string.
        std::memset(copy, '#', sizeof copy);
        CopyConnectText(copy, c.text);
        EXPECT_EQ(std::string(copy), c.copy) << "text of " << c.text.size() << " characters";
    }
}

}  // namespace
