#include "forwarding/ConnectTexts.h"

#include <cstdint>
#include <cstring>

void CopyConnectText(ConnectText& copy, const AnsiString& text)
{
    const std::size_t length = ::strnlen(text.c_str(), CONNECT_TEXT_MAX);
    std::memcpy(copy, text.c_str(), length);
    copy[length] = '\0';
}

int DecimalValue(const char* text)
{
    const char* p = text;
    // White space as the C locale has it.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic wraps where the runtime's signed one would.
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}
