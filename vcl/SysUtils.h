// Texts, the exception family and the integer-text conversions of the class
// library.
#pragma once

#include <exception>
#include <string>

// The class library's 8-bit text.
using AnsiString = std::string;

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : FMessage(std::move(message)) {}
    const AnsiString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    AnsiString FMessage;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Decimal text of a value, as "%d" writes it.
AnsiString IntToStr(int value);

// Leading blanks (code 32 only), then either an optional sign and decimal
// digits within the signed 32-bit range, or one of "$", "x", "X", "0x", "0X"
// and hexadecimal digits within 32 bits (values from 2^31 up wrap to
// negative); nothing may follow. Anything else raises EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(const AnsiString& text);
