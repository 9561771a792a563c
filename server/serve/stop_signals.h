// SIGTERM and SIGINT ask the server to stop. They are blocked in every
// thread and taken by the main thread when it waits for them, so no
// handler runs at an arbitrary point of a call.
#pragma once

#include <chrono>
#include <functional>

namespace zevo::server {

// Blocks SIGTERM and SIGINT in the calling thread and in every thread it
// starts from now on. Call before starting any thread.
void BlockStopSignals();

// Returns the signal once SIGTERM or SIGINT arrives (blocked as above),
// running `tick` every `every` until then.
int WaitForStopSignal(std::chrono::milliseconds every, const std::function<void()>& tick);

// "SIGTERM", "SIGINT", else "a signal".
const char* StopSignalName(int signal);

}  // namespace zevo::server
