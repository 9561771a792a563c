/*
 * Runs a profile's checking program under a time limit and turns the way it ended into a JSON
 * verdict. A run that could not start, ran out of time or died by a signal is answered at once
 * with a single message. After a normal exit the error output is filtered line by line, and the
 * verdict rests on what remains together with the exit code.
 */
#include "preview/config_check.h"

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "base/bounded_command.h"

namespace zevo::preview {
namespace {

// A prefix counts only at the very start of the line, case and indentation included. The list must
// end with a null pointer, which is what stops the loop.
bool IsRoutine(const profiles::ConfigCheck& check, const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
  for (const char* const* prefix = check.routinePrefixes; *prefix != nullptr; ++prefix) {
    if (line.rfind(*prefix, 0) == 0) return true;
  }
  return false;
}

Json::Value Answer(bool ok, const Json::Value& messages) {
  Json::Value answer(Json::objectValue);
  answer["ok"] = ok;
  answer["messages"] = messages;
  return answer;
}

}  // namespace

Json::Value CheckConfiguration(const profiles::ConfigCheck* check) {
  if (check == nullptr) return Json::Value();
  using base::CommandResult;
  std::vector<std::string> argv;
  for (const char* const* word = check->argv; *word != nullptr; ++word) argv.emplace_back(*word);
  const CommandResult run = base::RunBounded(argv, std::chrono::milliseconds(check->limitMs));
  const std::string name = check->name;
  Json::Value messages(Json::arrayValue);
  switch (run.end) {
    case CommandResult::End::kCannotRun:
      messages.append(name + " cannot be run: " + run.reason);
      return Answer(false, messages);
    case CommandResult::End::kTimedOut:
      messages.append(name + " did not finish within " + std::to_string(check->limitMs / 1000) +
                      " s");
      return Answer(false, messages);
    case CommandResult::End::kKilled:
      messages.append(name + " ended by a signal");
      return Answer(false, messages);
    case CommandResult::End::kExited:
      break;
  }
  // Exit code 1 with only routine lines gives ok false and an empty list, so an empty list alone
  // is no pass.
  std::istringstream errors(run.errors);
  for (std::string line; std::getline(errors, line);) {
    if (!IsRoutine(*check, line)) messages.append(line);
  }
  // A parameter the program ignores is one it misreads: that is no pass either.
  return Answer(run.exitCode == 0 && messages.empty(), messages);
}

}  // namespace zevo::preview
