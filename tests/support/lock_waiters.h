// Whether some process waits for an flock, so that a test can act while a
// call it started is held at a lock the test holds, instead of sleeping.
#pragma once

#include <chrono>
#include <string>

namespace zevo::test {

// Whether a process waits for an flock on the file at `path` (/proc/locks
// lists such a waiter with "->").
bool SomeoneWaitsFor(const std::string& path);

// Waits until SomeoneWaitsFor(path), for at most `limit`; false when the
// time ran out.
bool AwaitWaiter(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace zevo::test
