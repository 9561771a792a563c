/*
 * Takes SIGTERM and SIGINT synchronously, with periodic work between waits. Blocking must come
 * first: an unblocked signal would take its default action and end the process instead of staying
 * pending.
 */
#include "server/serve/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace zevo::server {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t signals = StopSignals();
  (void)pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int WaitForStopSignal(std::chrono::milliseconds every, const std::function<void()>& tick) {
  const sigset_t signals = StopSignals();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(every);
  // Splits the period for timespec: 2500 ms becomes 2 s and 500000000 ns.
  const timespec period{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(every - seconds).count())};
  for (;;) {
    const int signal = sigtimedwait(&signals, nullptr, &period);
    if (signal > 0) return signal;
    // EAGAIN means the period ran out; after EINTR a full wait starts again without a tick.
    if (errno == EAGAIN) tick();
  }
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "a signal";
  }
}

}  // namespace zevo::server
