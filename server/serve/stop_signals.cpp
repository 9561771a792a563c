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

// How often the watcher looks whether it is still wanted.
constexpr long kPollNanoseconds = 200 * 1000 * 1000;

}  // namespace

void BlockStopSignals() {
  const sigset_t signals = StopSignals();
  (void)pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopSignalWatcher::StopSignalWatcher(std::function<void()> onStop)
    : thread_([this, onStop = std::move(onStop)] {
        const sigset_t signals = StopSignals();
        const timespec poll{0, kPollNanoseconds};
        while (!finished_) {
          if (sigtimedwait(&signals, nullptr, &poll) > 0) {
            onStop();
            return;
          }
        }
      }) {}

StopSignalWatcher::~StopSignalWatcher() {
  finished_ = true;
  thread_.join();
}

}  // namespace zevo::server
