/*
 * Converts between int and decimal or hexadecimal text. StrToInt scans the text once by hand. On
 * the first character, emptiness or range it cannot accept, it raises EConvertError through
 * RefuseInteger, quoting the whole original text.
 */
#include "vcl/SysUtils.h"

#include <cstdint>

AnsiString IntToStr(int value)
{
    return std::to_string(value);
}

namespace {

[[noreturn]] void RefuseInteger(const AnsiString& text)
{
    throw EConvertError("'" + text + "' is not a valid integer value");
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int StrToInt(const AnsiString& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == n) RefuseInteger(text);
        std::uint64_t value = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0) RefuseInteger(text);
            value = value * 16 + static_cast<unsigned>(d);
            // The limit is checked after each digit, so "$100000000" is refused; "$FFFFFFFF"
            // passes, and the casts below give -1.
            if (value > 0xFFFFFFFFull) RefuseInteger(text);
        }
        return static_cast<int>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n) RefuseInteger(text);
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') RefuseInteger(text);
        value = value * 10 + (c - '0');
        // A limit of 2147483648 lets "-2147483648" through; its positive form is refused after the
        // sign is applied below.
        if (value > 2147483648LL) RefuseInteger(text);
    }
    if (negative) value = -value;
    if (value > 2147483647LL) RefuseInteger(text);
    return static_cast<int>(value);
}
