/*
 * Sends the bytes through the tracker, then polls the port's queued count until it reaches the
 * number sent. The failure message names which of the two steps fell short.
 */
#include "tests/support/PortFeed.h"

#include "tests/support/Wait.h"

#include <chrono>

::testing::AssertionResult Deliver(PtyTracker& tracker, const std::vector<std::uint8_t>& bytes,
                                   const std::function<std::size_t()>& queued)
{
    if (!tracker.Send(bytes)) {
        return ::testing::AssertionFailure() << "the tracker could not send " << bytes.size() << " bytes";
    }
    if (!WaitUntil([&] { return queued() >= bytes.size(); }, std::chrono::seconds(5))) {
        return ::testing::AssertionFailure()
               << "the port counts " << queued() << " of the " << bytes.size() << " bytes sent";
    }
    return ::testing::AssertionSuccess();
}
