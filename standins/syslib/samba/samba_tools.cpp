#include "standins/syslib/samba/samba_tools.h"

#include <dirent.h>
#include <string.h>

#include <chrono>
#include <sstream>

#include "base/bounded_command.h"

namespace zevo::syslib::samba {
namespace {

// testparm answers an empty configuration in tens of milliseconds; the bound
// only keeps a hung tool from holding a call.
constexpr std::chrono::milliseconds kToolLimit{5000};
// An empty configuration that no call can change.
constexpr char kEmptyConfiguration[] = "/dev/null";
constexpr char kModulesLine[] = "MODULESDIR: ";

bool Answered(const base::CommandResult& run) {
  return run.end == base::CommandResult::End::kExited;
}

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::string ParameterKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c != ' ' && c != '\t') key += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

bool operator==(const ToolsIdentity& a, const ToolsIdentity& b) {
  for (int i = 0; i < 2; ++i) {
    if (a.device[i] != b.device[i] || a.inode[i] != b.inode[i] || a.size[i] != b.size[i] ||
        a.changed[i] != b.changed[i]) {
      return false;
    }
  }
  return true;
}

ToolsIdentity IdentityOf(const SambaTools& tools) {
  ToolsIdentity identity;
  const std::string* paths[2] = {&tools.testparm, &tools.smbd};
  for (int i = 0; i < 2; ++i) {
    struct stat status {};
    if (stat(paths[i]->c_str(), &status) != 0) continue;  // a missing tool is an identity too
    identity.device[i] = status.st_dev;
    identity.inode[i] = status.st_ino;
    identity.size[i] = status.st_size;
    identity.changed[i] = status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec;
  }
  return identity;
}

// Lines "\tNAME = VALUE" (VALUE possibly empty) under "[global]", where an
// empty configuration's every parameter stands, the shares' defaults too.
std::optional<std::map<std::string, std::string>> ListParameters(const SambaTools& tools) {
  const base::CommandResult run =
      base::RunBounded({tools.testparm, "-s", "-v", kEmptyConfiguration}, kToolLimit);
  if (!Answered(run) || run.exitCode != 0) return std::nullopt;
  std::map<std::string, std::string> parameters;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '\t') continue;
    const size_t separator = line.find(" =");
    if (separator == std::string::npos) continue;
    const std::string value = separator + 2 < line.size() ? line.substr(separator + 2) : "";
    parameters.emplace(ParameterKey(line.substr(1, separator - 1)), Trimmed(value));
  }
  if (parameters.empty()) return std::nullopt;
  return parameters;
}

// testparm exits 1 and says "Unknown parameter encountered" for a name it
// does not know; for one it knows it prints the value alone.
std::optional<ProbedParameter> ProbeParameter(const SambaTools& tools, const std::string& name) {
  const base::CommandResult run = base::RunBounded(
      {tools.testparm, "-s", "--parameter-name", name, kEmptyConfiguration}, kToolLimit);
  if (!Answered(run)) return std::nullopt;
  if (run.errors.find("Unknown parameter") != std::string::npos) return ProbedParameter{};
  if (run.exitCode != 0) return std::nullopt;
  return ProbedParameter{true, Trimmed(run.output)};
}

std::optional<std::set<std::string>> ListVfsModules(const SambaTools& tools) {
  const base::CommandResult run = base::RunBounded({tools.smbd, "-b"}, kToolLimit);
  if (!Answered(run) || run.exitCode != 0) return std::nullopt;
  const size_t at = run.output.find(kModulesLine);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + sizeof kModulesLine - 1;
  const std::string folder =
      Trimmed(run.output.substr(start, run.output.find('\n', start) - start)) + "/vfs";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::set<std::string> modules;
  while (const dirent* entry = readdir(dir)) {
    const size_t length = strlen(entry->d_name);
    if (length > 3 && strcmp(entry->d_name + length - 3, ".so") == 0) {
      modules.emplace(entry->d_name, length - 3);
    }
  }
  closedir(dir);
  return modules;
}

}  // namespace zevo::syslib::samba
