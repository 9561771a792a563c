#include "preview/samba_check.h"

#include <chrono>
#include <sstream>
#include <string>

#include "base/bounded_command.h"

namespace zevo::preview {
namespace {

constexpr char kTestparm[] = "/usr/bin/testparm";
// testparm reads the files once; this only bounds one that hangs.
constexpr std::chrono::milliseconds kTestparmLimit{10000};

// What testparm says on every run, good or bad: not a finding.
constexpr const char* kRoutinePrefixes[] = {
    "Load smb config files from ",
    "Loaded services file OK.",
    "Server role: ",
    "Weak crypto is allowed",
    nullptr,
};

bool IsRoutine(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  for (const char* const* prefix = kRoutinePrefixes; *prefix != nullptr; ++prefix) {
    if (line.rfind(*prefix, 0) == 0) return true;
  }
  return false;
}

Json::Value Answer(bool ok, const Json::Value& messages) {
  Json::Value check(Json::objectValue);
  check["ok"] = ok;
  check["messages"] = messages;
  return check;
}

}  // namespace

Json::Value CheckWithSamba() {
  using base::CommandResult;
  const CommandResult run =
      base::RunBounded({kTestparm, "-s", "--suppress-prompt"}, kTestparmLimit);
  Json::Value messages(Json::arrayValue);
  switch (run.end) {
    case CommandResult::End::kCannotRun:
      messages.append("Samba's testparm cannot be run: " + run.reason);
      return Answer(false, messages);
    case CommandResult::End::kTimedOut:
      messages.append("Samba's testparm did not finish within 10 s");
      return Answer(false, messages);
    case CommandResult::End::kKilled:
      messages.append("Samba's testparm ended by a signal");
      return Answer(false, messages);
    case CommandResult::End::kExited:
      break;
  }
  std::istringstream errors(run.errors);
  for (std::string line; std::getline(errors, line);) {
    if (!IsRoutine(line)) messages.append(line);
  }
  // A parameter Samba ignores is one it misreads: that is no pass either.
  return Answer(run.exitCode == 0 && messages.empty(), messages);
}

}  // namespace zevo::preview
