#include "tests/support/Descriptors.h"

#include <filesystem>

std::size_t OpenDescriptorCount()
{
    // The directory's own descriptor is listed too, the same in every count.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}
