/*
 * Runs child programs and collects how they end. RunProcess picks a descriptor for each stream,
 * has StartChild launch the command, then lets WaitFeeding watch the child's pidfd and the input
 * pipe together; after that it reaps the pid and reads the capture files back. StartProcess stops
 * after the launch and leaves the pid for WaitForExit. Both paths end in Reap, so a pid can be
 * waited for only once.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "tests/support/process_start.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;
using base::UniqueFd;

// A child ended by SIGKILL (9) gives 128 + 9 = 137.
int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Reap(pid_t pid) {
  int status = 0;
  // A signal handler may interrupt the wait, so EINTR tries again; another error, such as a pid
  // already reaped, gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCode(status);
}

// An unlinked temporary file the child writes and this process reads back.
int CaptureFile() {
  char path[] = "/tmp/zevo-process-output.XXXXXX";
  const int fd = mkostemp(path, O_CLOEXEC);
  if (fd >= 0) (void)unlink(path);
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  char chunk[65536];
  // The child wrote through a duplicate of this descriptor, so both share one offset, which now
  // stands after the output.
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

// The descriptor a stream of the child gets: a capture file, /dev/null or
// the caller's own. `owned` keeps what was opened here.
int StreamTarget(const Sink& sink, bool capture, int devNull, UniqueFd* owned) {
  if (sink.kind == Sink::kDescriptor) return sink.fd;
  if (sink.kind == Sink::kCapture && capture) {
    owned->Reset(CaptureFile());
    return owned->Get();
  }
  return devNull;
}

// Writes what the pipe takes now. False once the reader has gone (the
// SIGPIPE that brings is taken back, so this process is not ended by it).
bool Feed(int fd, const std::string& input, size_t* sent) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  (void)pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t written = write(fd, input.data() + *sent, input.size() - *sent);
  // Kept at once, since the signal calls below may change errno.
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const struct timespec now {};
    (void)sigtimedwait(&pipeSignal, nullptr, &now);
  }
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (written > 0) *sent += static_cast<size_t>(written);
  // A full pipe or an interrupted write leaves *sent alone, so the same bytes are offered again at
  // the next POLLOUT.
  return written >= 0 || error == EAGAIN || error == EINTR;
}

// The time left until `deadline`; false once it has passed.
bool TimeLeft(Clock::time_point deadline, struct timespec* left) {
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
  if (rest.count() <= 0) return false;
  // With 1.5 seconds left, tv_sec is 1 and tv_nsec 500000000.
  left->tv_sec = static_cast<time_t>(rest.count() / 1000000000);
  left->tv_nsec = static_cast<long>(rest.count() % 1000000000);
  return true;
}

// Feeds `input` (when `inputFd` is open) until the child, whose pidfd is
// `ended`, ends; kills it once `deadline` (when set) has passed.
void WaitFeeding(pid_t pid, int ended, UniqueFd* inputFd, const std::string& input,
                 const std::optional<Clock::time_point>& deadline, bool* timedOut) {
  size_t sent = 0;
  // With nothing to write, closing now gives the child end of file at once.
  if (inputFd->Get() >= 0 && input.empty()) inputFd->Reset();
  for (;;) {
    struct timespec left {};
    if (deadline && !TimeLeft(*deadline, &left)) {
      (void)kill(pid, SIGKILL);
      *timedOut = true;
      return;
    }
    pollfd watched[2] = {{ended, POLLIN, 0}, {inputFd->Get(), POLLOUT, 0}};
    const nfds_t count = inputFd->Get() >= 0 ? 2 : 1;
    const int ready = ppoll(watched, count, deadline ? &left : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) return;  // reaped below, without a limit
    // A timeout or an interrupted poll goes back to the top, where TimeLeft decides whether to
    // kill.
    if (ready <= 0) continue;
    // The child's end is looked at first: input it left unread no longer matters.
    if (watched[0].revents != 0) return;
    if (count == 2 && watched[1].revents != 0 &&
        (!Feed(inputFd->Get(), input, &sent) || sent == input.size())) {
      inputFd->Reset();  // all given, or the child stopped reading
    }
  }
}

}  // namespace

ProcessResult RunProcess(const Command& command) {
  ProcessResult result;
  const UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
  UniqueFd out;
  UniqueFd err;
  const int outTarget = StreamTarget(command.out, true, devNull.Get(), &out);
  const int errTarget = StreamTarget(command.err, true, devNull.Get(), &err);
  int inputEnds[2] = {-1, -1};
  if (command.input && pipe2(inputEnds, O_CLOEXEC) != 0) return result;
  UniqueFd inputRead(inputEnds[0]);
  UniqueFd inputWrite(inputEnds[1]);
  if (devNull.Get() < 0 || outTarget < 0 || errTarget < 0) return result;

  const auto started = Clock::now();
  int pidfd = -1;
  const pid_t pid = StartChild(command, command.input ? inputRead.Get() : devNull.Get(),
                               outTarget, errTarget, &pidfd);
  if (pid < 0) return result;
  const UniqueFd ended(pidfd);
  // The child has its own copy by now. Were this end kept open, a child that stopped reading would
  // never show as EPIPE in Feed.
  inputRead.Reset();
  // A blocking write of more than the pipe holds would keep WaitFeeding from noticing the deadline
  // or the child's end.
  if (inputWrite.Get() >= 0) (void)fcntl(inputWrite.Get(), F_SETFL, O_NONBLOCK);
  std::optional<Clock::time_point> deadline;
  if (command.timeLimit) deadline = started + *command.timeLimit;
  WaitFeeding(pid, ended.Get(), &inputWrite, command.input.value_or(""), deadline,
              &result.timedOut);
  // WaitFeeding can return with the pipe still open when ppoll fails; closing it gives a child
  // that reads to end of file its end, instead of holding up Reap.
  inputWrite.Reset();
  result.exitCode = Reap(pid);
  if (out.Get() >= 0) result.out = ReadBack(out.Get());
  if (err.Get() >= 0) result.err = ReadBack(err.Get());
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
  Command command;
  command.argv = argv;
  command.environment = environment;
  return RunProcess(command);
}

ProcessResult RunWithInput(const std::vector<std::string>& argv, const std::string& input) {
  Command command;
  command.argv = argv;
  command.input = input;
  return RunProcess(command);
}

pid_t StartProcess(const Command& command) {
  const UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (devNull.Get() < 0) return -1;
  UniqueFd unused;
  // With `capture` false a kCapture sink ends up on /dev/null, so nothing is opened into `unused`.
  const int out = StreamTarget(command.out, false, devNull.Get(), &unused);
  const int err = StreamTarget(command.err, false, devNull.Get(), &unused);
  return StartChild(command, devNull.Get(), out, err, nullptr);
}

int WaitForExit(pid_t pid, std::optional<std::chrono::microseconds> limit) {
  if (!limit) return Reap(pid);
  // A pidfd turns readable when the child ends, which lets ppoll wait with a limit; waitpid takes
  // none.
  const UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (ended.Get() < 0) return Reap(pid);
  const Clock::time_point deadline = Clock::now() + *limit;
  for (;;) {
    struct timespec left {};
    if (!TimeLeft(deadline, &left)) {
      (void)kill(pid, SIGKILL);
      (void)Reap(pid);
      // The killed child was reaped just above so that no zombie stays; its own code, 137, is
      // dropped for -1.
      return -1;
    }
    pollfd watched{ended.Get(), POLLIN, 0};
    const int ready = ppoll(&watched, 1, &left, nullptr);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return Reap(pid);
  }
}

}  // namespace zevo::test
