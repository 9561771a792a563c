/*
 * Blocks SIGTERM and SIGINT, then takes them synchronously with sigwait; both functions use the
 * set from StopSignals, so the signals waited for are those blocked.
 */
#include "server/serve/stop_signals.h"

#include <pthread.h>
#include <signal.h>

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

void WaitForStopSignal() {
  const sigset_t signals = StopSignals();
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
}

}  // namespace zevo::server
