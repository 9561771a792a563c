#include "base/flock_wait.h"

#include <errno.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace zevo::base {
namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// How often the timer repeats once the deadline has passed.
constexpr long kRepeatNanoseconds = 10 * 1000 * 1000;

int WakeSignal() { return SIGRTMAX - 2; }

void IgnoreWake(int) {}

// Whether `action` is a do-nothing handler of this wait's: ours, or that of
// another copy of this file in the same process (the module has one, the
// host another). They are told by their mark: no flags (no SA_RESTART, so
// that flock returns EINTR) and a mask of the wake signal alone.
bool IsWakeHandler(const struct sigaction& action) {
  if (action.sa_handler == IgnoreWake) return true;
  if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN || action.sa_flags != 0) {
    return false;
  }
  sigset_t mark;
  sigemptyset(&mark);
  sigaddset(&mark, WakeSignal());
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&action.sa_mask, signal) != sigismember(&mark, signal)) return false;
  }
  return true;
}

// True when the wake signal interrupts system calls with a handler of ours.
bool WakeSignalReady() {
  static const bool ready = [] {
    struct sigaction current {};
    if (sigaction(WakeSignal(), nullptr, &current) != 0) return false;
    if (IsWakeHandler(current)) return true;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) return false;
    struct sigaction wake {};
    wake.sa_handler = IgnoreWake;
    sigemptyset(&wake.sa_mask);
    sigaddset(&wake.sa_mask, WakeSignal());
    wake.sa_flags = 0;
    return sigaction(WakeSignal(), &wake, nullptr) == 0;
  }();
  return ready;
}

timespec MonotonicTimespec(Clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  const long long nanoseconds = since.count() < 0 ? 0 : since.count();
  return {static_cast<time_t>(nanoseconds / 1000000000),
          static_cast<long>(nanoseconds % 1000000000)};
}

int PollUntil(int fd, int operation, Clock::time_point deadline, int pollMs) {
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || Clock::now() >= deadline) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
}

// A timer that signals this thread at the deadline and every
// kRepeatNanoseconds after it, with the signal let through meanwhile.
class WakeTimer {
 public:
  explicit WakeTimer(Clock::time_point deadline) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event.sigev_notify_thread_id = static_cast<pid_t>(gettid());
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    created_ = true;
    itimerspec when{};
    when.it_value = MonotonicTimespec(deadline);
    when.it_interval = {0, kRepeatNanoseconds};
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    ready_ = timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) == 0 &&
             pthread_sigmask(SIG_UNBLOCK, &wake, &previousMask_) == 0;
    maskChanged_ = ready_;
  }
  ~WakeTimer() {
    if (created_) (void)timer_delete(timer_);
    if (maskChanged_) (void)pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  bool ready() const { return ready_; }

 private:
  timer_t timer_{};
  bool created_ = false;
  bool ready_ = false;
  bool maskChanged_ = false;
  sigset_t previousMask_{};
};

}  // namespace

int FlockBefore(int fd, int operation, Clock::time_point deadline, int pollMs) {
  // Free, as it mostly is: no timer.
  if (flock(fd, operation | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR) return errno;
  if (Clock::now() >= deadline) return EWOULDBLOCK;
  if (!WakeSignalReady()) return PollUntil(fd, operation, deadline, pollMs);
  WakeTimer timer(deadline);
  if (!timer.ready()) return PollUntil(fd, operation, deadline, pollMs);
  for (;;) {
    if (flock(fd, operation) == 0) return 0;
    const int error = errno;
    if (error != EINTR) return error;
    // Woken by the timer or by another signal: the clock says which.
    if (Clock::now() >= deadline) {
      // Let go meanwhile is as good as free: one last try without blocking.
      return flock(fd, operation | LOCK_NB) == 0 ? 0 : EWOULDBLOCK;
    }
  }
}

int FlockWithin(int fd, int operation, int waitMs, int pollMs) {
  return FlockBefore(fd, operation, Clock::now() + std::chrono::milliseconds(waitMs), pollMs);
}

}  // namespace zevo::base
