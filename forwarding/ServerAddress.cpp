/*
 * Makes the IPv4 stream socket and fills the server address for the connect.
 */
#include "forwarding/ServerAddress.h"

#include <arpa/inet.h>
#include <sys/socket.h>

SOCKET MakeServerSocket()
{
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

sockaddr_in ServerAddress(const char* address, std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ::inet_addr(address);
    // htons stores port 80 as the bytes 0x00 0x50.
    addr.sin_port = htons(port);
    return addr;
}
