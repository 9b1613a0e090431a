// Feeding a port from the tracker's end: send, then wait until the port
// itself counts every byte, so that the read under test finds them queued.
#pragma once

#include "tests/support/PtyTracker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// `queued` is the port's own count of received bytes waiting (ClearCommError's
// cbInQue, TCOM::BytesAvailable). Fails when the tracker cannot send, or the
// count does not reach the bytes sent within seconds. Use as
// ASSERT_TRUE(Deliver(...)), so that a failure ends the test.
::testing::AssertionResult Deliver(PtyTracker& tracker, const std::vector<std::uint8_t>& bytes,
                                   const std::function<std::size_t()>& queued);
