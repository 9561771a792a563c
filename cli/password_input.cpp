#include "cli/password_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errno_text.h"

namespace zevo::cli {
namespace {

// One read of stdin never needs more than this: a password, its line end
// and one byte that shows there is more.
constexpr size_t kReadLimit = kMaxPasswordBytes + 2;

// The terminal's settings while echo is off, restored however the command
// ends (a signal handler restores them too).
termios gSavedTerminal;
volatile sig_atomic_t gEchoOff = 0;

void RestoreEcho() {
  if (gEchoOff) (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  gEchoOff = 0;
}

void RestoreEchoAndDie(int signal) {
  RestoreEcho();
  (void)::signal(signal, SIG_DFL);
  (void)raise(signal);
}

bool EchoOff() {
  if (tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    (void)::signal(signal, RestoreEchoAndDie);
  }
  termios quiet = gSavedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return false;
  gEchoOff = 1;
  return true;
}

void Say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

// Reads up to `limit` bytes into `buffer`, stopping after a newline when
// `oneLine` is set (a terminal), else at the end of input. -1 on error.
ssize_t ReadInput(char* buffer, size_t limit, bool oneLine) {
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = read(STDIN_FILENO, buffer + got, oneLine ? 1 : limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (oneLine && buffer[got - 1] == '\n') break;
  }
  return static_cast<ssize_t>(got);
}

// The password in the first `size` bytes of `buffer`: one line, a final
// newline optional. False with *error for anything else.
bool TakeOneLine(const char* buffer, size_t size, std::string* password, std::string* error) {
  size_t length = size;
  if (length > 0 && buffer[length - 1] == '\n') --length;
  if (std::memchr(buffer, '\n', length) != nullptr) {
    *error = "stdin holds more than one line; give the password alone on one line";
  } else if (length > kMaxPasswordBytes) {
    *error = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
  } else if (length == 0) {
    *error = "the password is empty; an empty password is refused";
  } else if (std::memchr(buffer, '\0', length) != nullptr) {
    *error = "the password holds a NUL byte";
  } else {
    password->reserve(kMaxPasswordBytes);  // no reallocation leaves a copy behind
    password->assign(buffer, length);
    return true;
  }
  return false;
}

// One password from stdin, prompted with `prompt` on a terminal.
bool ReadOnce(const char* prompt, bool terminal, std::string* password, std::string* error) {
  char buffer[kReadLimit];
  if (terminal) Say(prompt);
  const ssize_t got = ReadInput(buffer, sizeof buffer, terminal);
  bool ok = false;
  if (got < 0) {
    *error = base::SystemError("cannot read stdin");
  } else {
    ok = TakeOneLine(buffer, static_cast<size_t>(got), password, error);
  }
  explicit_bzero(buffer, sizeof buffer);
  return ok;
}

}  // namespace

void WipeSecret(std::string* secret) {
  if (!secret->empty()) explicit_bzero(&(*secret)[0], secret->size());
  secret->clear();
}

bool ReadNewPassword(std::string* password, std::string* error) {
  password->clear();
  const bool terminal = isatty(STDIN_FILENO) == 1;
  if (terminal && !EchoOff()) {
    *error = base::SystemError("cannot turn off the terminal's echo");
    return false;
  }
  bool ok = ReadOnce("New password: ", terminal, password, error);
  if (ok && terminal) {
    std::string again;
    ok = ReadOnce("Retype new password: ", terminal, &again, error);
    if (ok && again != *password) {
      *error = "the passwords do not match";
      ok = false;
    }
    WipeSecret(&again);
  }
  RestoreEcho();
  if (!ok) WipeSecret(password);
  return ok;
}

}  // namespace zevo::cli
