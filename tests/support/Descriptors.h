// How many file descriptors the test process holds: a port that was opened
// and released again leaves the count as it was.
#pragma once

#include <cstddef>

std::size_t OpenDescriptorCount();
