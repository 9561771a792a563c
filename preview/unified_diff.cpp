#include "preview/unified_diff.h"

#include "base/bounded_command.h"
#include "base/errno_text.h"

namespace zevo::preview {
namespace {

constexpr char kDiffProgram[] = "/usr/bin/diff";
// diff of two files held in memory takes a moment; the bound is for a diff
// that hangs.
constexpr std::chrono::milliseconds kDiffLimit{30000};

}  // namespace

bool UnifiedDiff(const FileChange& change, std::string* diff, std::string* error) {
  const std::string context = "cannot diff " + change.path;
  // Each side reaches diff as a handed file, descriptor 3 before and 4
  // after (both are in memory; one may no longer exist anywhere).
  base::Command command;
  command.argv = {kDiffProgram,
                  "-u",
                  "--label",
                  change.existedBefore ? change.path : "/dev/null",
                  "--label",
                  change.existsAfter ? change.path : "/dev/null",
                  "/dev/fd/3",
                  "/dev/fd/4"};
  command.limit = kDiffLimit;
  command.files = {change.before, change.after};
  // diff's own words ("Binary files ... differ") in one language whatever
  // the caller's locale.
  command.ownEnvironment = true;
  command.environment = {"LC_ALL=C"};
  const base::CommandResult run = base::RunBounded(command);
  if (run.end == base::CommandResult::End::kCannotRun) {
    *error = run.attempted ? base::SystemError(context + " (" + kDiffProgram + ")", run.error)
                           : base::SystemError(context, run.error);
    return false;
  }
  // diff: 0 same, 1 different, 2 trouble.
  if (run.end != base::CommandResult::End::kExited || run.exitCode > 1) {
    *error = context + ": " + kDiffProgram + " reported trouble";
    return false;
  }
  *diff = run.output;
  return true;
}

}  // namespace zevo::preview
