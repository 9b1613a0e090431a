// The forwarding address and port texts as the network "Connect" reads them:
// each copied into its fixed buffer (up to its first zero byte, at most 255
// characters), the port through the decimal conversion to its low 16 bits,
// the address through inet_addr. The first input byte says where the
// address text ends and the port text begins. References: the C runtime's
// own conversion for the port, the strict dotted-decimal parser for the
// address.
#include "forwarding/ConnectTexts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>

namespace {

// The copy holds the text up to its first zero byte, cut to its first 255
// characters, and a zero byte after.
void CheckCopy(const ConnectText& copy, const std::string& text)
{
    const std::size_t expected = std::min<std::size_t>(std::strlen(text.c_str()), CONNECT_TEXT_MAX);
    if (std::memcmp(copy, text.data(), expected) != 0 || copy[expected] != '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::size_t split = std::min<std::size_t>(data[0], size - 1);
    const std::string addrText(reinterpret_cast<const char*>(data + 1), split);
    const std::string portText(reinterpret_cast<const char*>(data + 1 + split), size - 1 - split);

    ConnectText addr;
    ConnectText port;
    CopyConnectText(addr, addrText);
    CopyConnectText(port, portText);
    CheckCopy(addr, addrText);
    CheckCopy(port, portText);

    const int number = DecimalValue(port);
    // Where the runtime's unsigned conversion does not overflow, its low 32
    // bits are the value (a sign negates in 32-bit arithmetic).
    char* end = nullptr;
    errno = 0;
    const unsigned long long wide = std::strtoull(port, &end, 10);
    if (errno != ERANGE && number != static_cast<int>(static_cast<std::uint32_t>(wide))) std::abort();
    if (PortOf(number) != (static_cast<std::uint32_t>(number) & 0xFFFFu)) std::abort();

    in_addr strict{};
    const in_addr_t converted = ::inet_addr(addr);
    if (::inet_pton(AF_INET, addr, &strict) == 1 && converted != strict.s_addr) std::abort();
    return 0;
}
