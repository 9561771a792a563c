#include "preview/unified_diff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "preview/memory_file.h"

namespace zevo::preview {
namespace {

constexpr char kDiffProgram[] = "/usr/bin/diff";
// Where each side reaches diff: a memory file handed over as these
// descriptors (both sides are in memory; one may no longer exist anywhere).
constexpr int kBeforeFd = 3;
constexpr int kAfterFd = 4;
// Kept clear of the numbers above, so that moving them there always works.
constexpr int kLowestPrivateFd = 10;

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool UnifiedDiff(const FileChange& change, std::string* diff, std::string* error) {
  const std::string context = "cannot diff " + change.path;
  Descriptor before(MemoryFile(change.before, kLowestPrivateFd));
  Descriptor after(MemoryFile(change.after, kLowestPrivateFd));
  Descriptor output(MemoryFile("", kLowestPrivateFd));
  if (before.get() < 0 || after.get() < 0 || output.get() < 0) {
    *error = Reason(context);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, before.get(), kBeforeFd);
  posix_spawn_file_actions_adddup2(&actions, after.get(), kAfterFd);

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
    errno = spawned;
    *error = Reason(context + " (" + kDiffProgram + ")");
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // diff: 0 same, 1 different, 2 trouble.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    *error = context + ": " + kDiffProgram + " reported trouble";
    return false;
  }
  *diff = ReadWholeFile(output.get());
  return true;
}

}  // namespace zevo::preview
