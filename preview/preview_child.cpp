#include "preview/preview_child.h"

#include <cerrno>
#include <vector>

#include "base/bounded_command.h"
#include "base/errno_text.h"
#include "dispatch/reply_line.h"

namespace zevo::preview {
namespace {

// Exit codes of `zevo-api preview`.
constexpr int kPreviewRan = 0;

// PARAMS_JSON "-": the parameters come on stdin, never on the command line
// (which any user may read in the process list).
constexpr char kParamsFromStdin[] = "-";


// The child's message without its program prefix and line end.
std::string ChildMessage(std::string text) {
  constexpr char kPrefix[] = "zevo-api: ";
  if (text.compare(0, sizeof kPrefix - 1, kPrefix) == 0) text.erase(0, sizeof kPrefix - 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? "the preview failed without a message" : text;
}

}  // namespace

PreviewAnswer RunPreviewChild(const PreviewRequest& request, std::chrono::seconds limit) {
  using base::CommandResult;
  PreviewAnswer answer;
  std::vector<std::string> argv = {request.program};
  for (const std::string& path : request.modulePaths) {
    argv.push_back("--module");
    argv.push_back(path);
  }
  for (std::string word : {std::string("preview"), request.api, std::to_string(request.version),
                           request.method}) {
    argv.push_back(std::move(word));
  }
  if (request.hasParams) argv.push_back(kParamsFromStdin);
  // Its stdin and outputs are memory files, so that no pipe can fill up and
  // stall it; nothing else of the server (its sockets) goes along.
  const CommandResult run = base::RunBounded(
      argv, limit, request.hasParams ? dispatch::CompactJson(request.params) : "");
  switch (run.end) {
    case CommandResult::End::kCannotRun:
      answer.reason =
          base::SystemError("cannot start the preview (" + request.program + ")", run.error);
      return answer;
    case CommandResult::End::kTimedOut:
      answer.reason = "the preview took longer than " + std::to_string(limit.count()) +
                      " s and was stopped";
      return answer;
    case CommandResult::End::kKilled:
      answer.reason = "the preview ended by signal " + std::to_string(run.signal);
      return answer;
    case CommandResult::End::kExited:
      break;
  }
  if (run.exitCode != kPreviewRan) {
    answer.reason = ChildMessage(run.errors);
    return answer;
  }
  answer.line = run.output;
  while (!answer.line.empty() && answer.line.back() == '\n') answer.line.pop_back();
  answer.ran = true;
  return answer;
}

}  // namespace zevo::preview
