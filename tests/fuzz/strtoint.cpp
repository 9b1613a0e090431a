// StrToInt against a model of its acceptance rule, written apart from the
// conversion itself: leading spaces (code 32 only); then an optional sign and
// decimal digits within the signed 32-bit range, or "$", "x", "X", "0x", "0X"
// and hexadecimal digits within 32 bits (two's complement from 2^31 up);
// nothing after. Everything else raises EConvertError with the text quoted.
#include "vcl/SysUtils.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool AllOf(std::string_view text, const char* set)
{
    return !text.empty() && text.find_first_not_of(set) == std::string_view::npos;
}

std::string_view WithoutLeadingZeros(std::string_view digits)
{
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

std::optional<int> Model(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

    std::size_t prefix = 0;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        prefix = 2;
    } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        prefix = 1;
    }
    if (prefix > 0) {
        const std::string_view digits = text.substr(prefix);
        if (!AllOf(digits, "0123456789abcdefABCDEF")) return std::nullopt;
        const std::string_view significant = WithoutLeadingZeros(digits);
        if (significant.size() > 8) return std::nullopt;
        const auto value = static_cast<std::uint32_t>(std::stoul(std::string(significant), nullptr, 16));
        return static_cast<int>(value);
    }

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!AllOf(text, "0123456789")) return std::nullopt;
    const std::string_view significant = WithoutLeadingZeros(text);
    if (significant.size() > 10) return std::nullopt;
    const long long magnitude = std::stoll(std::string(significant));
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int> expected = Model(text);
    try {
        const int value = StrToInt(text);
        if (!expected || *expected != value) std::abort();
    } catch (const EConvertError& e) {
        if (expected || e.Message() != "'" + text + "' is not a valid integer value") std::abort();
    }
    return 0;
}
