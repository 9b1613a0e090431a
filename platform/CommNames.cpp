// Port names to device paths.
#include "platform/Comm.h"

std::string CommDevicePath(std::string_view name)
{
    std::string_view port = name;
    // "\\.\COM3" or "com3" gives "/dev/ttyS2" (digit minus one); only COM1 to COM9 map, and any
    // other name, e.g. "COM10", returns whole with its prefix.
    if (port.starts_with("\\\\.\\")) port.remove_prefix(4);
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (port.size() == 4 && lower(port[0]) == 'c' && lower(port[1]) == 'o' && lower(port[2]) == 'm' && port[3] >= '1'
        && port[3] <= '9') {
        return "/dev/ttyS" + std::string(1, static_cast<char>(port[3] - 1));
    }
    return std::string(name);
}
