/*
 * These tests check which texts StrToInt turns into a 32-bit int: decimal with leading spaces and
 * a plus or minus sign, or hex marked by $, x or 0x in either case. Hex above INT_MAX wraps into
 * negative values, as $FFFFFFFF gives -1. Refused texts must raise EConvertError, and its message
 * quotes the text exactly as given. IntToStr must give decimal text that StrToInt reads back to
 * the same value.
 */
#include "vcl/SysUtils.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(StrToIntTest, AcceptedTexts)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"115200", 115200},
        {"  115200", 115200},
        {"+115200", 115200},
        {"$1C200", 115200},
        {"x1C200", 115200},
        {"X1c200", 115200},
        {"0x1C200", 115200},
        {"0X1C200", 115200},
        {"  $1c200", 115200},
        {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
        {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"$7fffffff", INT_MAX},
        {"0x00000000FF", 255},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
    };
    for (const auto& c : cases) {
        try {
            // Catching EConvertError turns a refusal into a failure that names the text, so the
            // rest of the cases still run.
            EXPECT_EQ(StrToInt(c.text), c.value) << "'" << c.text << "'";
        } catch (const EConvertError& e) {
            ADD_FAILURE() << "'" << c.text << "' refused: " << e.Message();
        }
    }
}

TEST(StrToIntTest, RefusedTextsRaiseWithTheTextAsGiven)
{
    // A trailing or inner blank, a tab, a sign before hex and values beyond 32 bits are all
    // refused. "$100000000" fails on its value, while the longer "0x00000000FF" is accepted, so
    // leading zeros do not count against the width.
    const char* const texts[] = {
        "",      "   ", "+",  "-",          "$",           "x",          "0x", "115200 ", "1 2", "-$10",    "+$10",
        "-0x10", "--5", "5-", "2147483648", "-2147483649", "$100000000", "$G", "\t5",     "12a", "BoxRate",
    };
    for (const char* text : texts) {
        try {
            const int value = StrToInt(text);
            ADD_FAILURE() << "'" << text << "' accepted as " << value;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

TEST(IntToStrTest, DecimalText)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {{0, "0"}, {115200, "115200"}, {-1, "-1"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IntToStr(c.value), c.text);
        // Reading back every case, the extremes included, shows the round trip loses nothing.
        EXPECT_EQ(StrToInt(IntToStr(c.value)), c.value);
    }
}

}  // namespace
