// Termination signals as events of the window's thread: SIGINT and SIGTERM
// run a handler from the event loop, where it may flush files and end the
// application, instead of killing the process with buffered data unwritten.
#pragma once

#include <functional>

// From now on SIGINT and SIGTERM run `handler` on the window's thread, at
// the next processing of its events (also inside ProcessMessages). A handler
// given again replaces the previous one; an empty one gives both signals
// back their default action. Only the first signal is caught: a second one,
// should the window's thread never get to the first, ends the process as if
// nothing had been installed. Call from the window's thread, with the
// application object existing.
void OnTerminationSignal(std::function<void()> handler);
