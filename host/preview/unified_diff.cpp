/*
 * Produces a unified diff of two in-memory texts by running an external diff on them. Each text is
 * written to a memory file, which the child finds under a fixed descriptor number, and the child's
 * output comes back through a pipe. The pipe is read to its end before the child is waited for,
 * and the exit status then decides whether the text counts. Equal texts give true with an empty
 * diff.
 */
#include "unified_diff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zevo::preview {
namespace {

constexpr char kDiffProgram[] = "/usr/bin/diff";
// Where each side reaches diff: a memory file handed over as these
// descriptors (both sides are in memory; one may no longer exist anywhere).
constexpr int kBeforeFd = 3;
constexpr int kAfterFd = 4;
// Kept clear of the numbers above, so that moving them there always works.
constexpr int kLowestPrivateFd = 10;

// Owns one descriptor and closes it on scope exit, which covers every early return of UnifiedDiff;
// a negative number means it holds none. Copying is deleted because two owners would close the
// same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) (void)close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) (void)close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A memory file holding `bytes`, read from its start.
int MemoryFile(const std::string& bytes) {
  const int made = memfd_create("zevo-preview", MFD_CLOEXEC);
  if (made < 0) return -1;
  // Takes the lowest free number from 10 up. If the after file sat on descriptor 3, moving the
  // before file to 3 in the child would overwrite it before its own turn came.
  const int fd = fcntl(made, F_DUPFD_CLOEXEC, kLowestPrivateFd);
  (void)close(made);
  if (fd < 0) return -1;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      (void)close(fd);
      return -1;
    }
    // A write may take fewer bytes than asked, so the loop goes on from the count reached so far.
    written += static_cast<size_t>(count);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// Appends until end of file. On false, errno still holds the read error and `text` keeps what had
// arrived.
bool ReadAll(int fd, std::string* text) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) return true;
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(buffer, static_cast<size_t>(count));
  }
}

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool UnifiedDiff(const FileChange& change, std::string* diff, std::string* error) {
  const std::string context = "cannot diff " + change.path;
  Descriptor before(MemoryFile(change.before));
  Descriptor after(MemoryFile(change.after));
  if (before.get() < 0 || after.get() < 0) {
    *error = Reason(context);
    return false;
  }
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    *error = Reason(context);
    return false;
  }
  Descriptor readEnd(output[0]);
  Descriptor writeEnd(output[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Must come before the two moves below: the pipe is not kept clear of 3 and 4, so its write end
  // may be number 4. It is copied to 1 first, and overwriting 4 then does no harm.
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, before.get(), kBeforeFd);
  posix_spawn_file_actions_adddup2(&actions, after.get(), kAfterFd);

  // A side that does not exist is labelled /dev/null, the usual mark in a unified diff for a
  // created or deleted file.
  const std::string beforeLabel = change.existedBefore ? change.path : "/dev/null";
  const std::string afterLabel = change.existsAfter ? change.path : "/dev/null";
  const std::string beforeFile = "/dev/fd/" + std::to_string(kBeforeFd);
  const std::string afterFile = "/dev/fd/" + std::to_string(kAfterFd);
  std::vector<const char*> argv = {kDiffProgram,  "-u",
                                   "--label",     beforeLabel.c_str(),
                                   "--label",     afterLabel.c_str(),
                                   beforeFile.c_str(), afterFile.c_str(),
                                   nullptr};
  pid_t child = 0;
  // diff's own words ("Binary files ... differ") in one language whatever
  // the caller's locale.
  const char* environment[] = {"LC_ALL=C", nullptr};
  const int spawned = posix_spawn(&child, kDiffProgram, &actions, nullptr,
                                  const_cast<char* const*>(argv.data()),
                                  const_cast<char* const*>(environment));
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns its error number instead of setting errno, which is where Reason looks.
    errno = spawned;
    *error = Reason(context + " (" + kDiffProgram + ")");
    return false;
  }
  // The parent's copy of the write end has to go first: while it is open, the read below would
  // never see end of file.
  writeEnd.reset(-1);
  diff->clear();
  // Read before waiting, since a diff larger than the pipe's buffer would block the child until
  // someone reads.
  const bool read = ReadAll(readEnd.get(), diff);
  // Saved because waitpid may overwrite errno before the read failure is reported.
  const int readErrno = errno;
  int status = 0;
  // The child is reaped even when the read failed, so that it does not stay behind as a zombie.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!read) {
    errno = readErrno;
    *error = Reason(context);
    return false;
  }
  // diff: 0 same, 1 different, 2 trouble.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    *error = context + ": " + kDiffProgram + " reported trouble";
    return false;
  }
  return true;
}

}  // namespace zevo::preview
