#include "status/samba_reads.h"

#include <ctype.h>

#include <sstream>
#include <utility>

#include "base/bounded_command.h"
#include "status/samba_unknown_parameters.h"

namespace zevo::status {
namespace {

using base::CommandResult;
using base::RunBounded;


// At debug level 4 testparm logs each parameter as its parser takes it in
// ("doing parameter NAME = VALUE", the name as written), an include among
// them, wherever smb.conf or a file it includes has it and however it is
// written (spacing, case, continued lines): the parse itself, not a reading
// of the text. Samba matches names without regard to case or spaces.
constexpr char kParameterLine[] = "doing parameter ";
constexpr char kSeparator[] = " = ";

std::string NameKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c != ' ' && c != '\t') key += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// Every include that the parse took in, in the order taken, as written.
std::vector<std::string> ParsedIncludes(const std::string& log) {
  std::vector<std::string> includes;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kParameterLine, 0) != 0) continue;
    const size_t separator = line.find(kSeparator);
    if (separator == std::string::npos) continue;
    const size_t nameStart = sizeof kParameterLine - 1;
    if (NameKey(line.substr(nameStart, separator - nameStart)) != "include") continue;
    std::string value = line.substr(separator + sizeof kSeparator - 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    includes.push_back(std::move(value));
  }
  return includes;
}

bool Contains(const std::vector<std::string>& files, const std::string& file) {
  for (const std::string& each : files) {
    if (each == file) return true;
  }
  return false;
}

Json::Value Unknown(const std::string& reason) {
  Json::Value reads(Json::objectValue);
  reads["all_files"] = Json::Value();
  reads["not_read"] = Json::Value(Json::arrayValue);
  reads["reason"] = reason;
  return reads;
}

}  // namespace

Json::Value SambaReads(const SambaReadsSources& sources, std::vector<std::string>* filesRead) {
  if (filesRead != nullptr) filesRead->clear();
  const base::CommandResult run =
      base::RunBounded({sources.testparm, "-s", "-d4", sources.smbConf}, sources.limit);
  switch (run.end) {
    case base::CommandResult::End::kCannotRun:
      return Unknown("testparm cannot run: " + run.reason);
    case base::CommandResult::End::kTimedOut:
      return Unknown("testparm did not answer in time");
    case base::CommandResult::End::kKilled:
      return Unknown("testparm ended by signal " + std::to_string(run.signal));
    case base::CommandResult::End::kExited:
      break;
  }
  // testparm exits non-zero on a file it cannot load at all; an include
  // seen before that still counts, so only the log decides.
  std::vector<std::string> includes = ParsedIncludes(run.errors);
  for (std::string& file : ParsedIncludes(run.output)) includes.push_back(std::move(file));
  Json::Value reads(Json::objectValue);
  reads["not_read"] = Json::Value(Json::arrayValue);
  for (const std::string& file : sources.includedFiles) {
    if (!Contains(includes, file)) reads["not_read"].append(file);
  }
  if (filesRead != nullptr) *filesRead = std::move(includes);
  reads["all_files"] = reads["not_read"].empty();
  reads["unknown_parameters"] = UnknownParameters(sources.smbConf, run.errors + run.output);
  if (run.exitCode != 0) reads["reason"] = "testparm cannot load " + sources.smbConf;
  return reads;
}

}  // namespace zevo::status
