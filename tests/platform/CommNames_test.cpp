// Port names and the device paths they open.
#include "platform/Comm.h"

#include <gtest/gtest.h>

namespace {

TEST(CommDevicePath, MapsComOneToNineAndLeavesOtherNamesAlone)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com3", "/dev/ttyS2"},
        {"cOm9", "/dev/ttyS8"},
        {"\\\\.\\COM2", "/dev/ttyS1"},
        {"\\\\.\\com4", "/dev/ttyS3"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"\\\\.\\COM10", "\\\\.\\COM10"},
        {"COM1 ", "COM1 "},
        {"COMX", "COMX"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommDevicePath(c.name), c.path) << "name '" << c.name << "'";
}

TEST(CommCreateFile, AnEmptyNameFails)
{
    // Both the empty text and a null pointer must give INVALID_HANDLE_VALUE.
    EXPECT_EQ(CreateFileA("", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

}  // namespace
