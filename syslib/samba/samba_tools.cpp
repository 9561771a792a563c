/*
 * Runs testparm and smbd as bounded child processes and turns their text output into maps, sets
 * and single values. Each query reports nullopt when its tool gave no usable answer, which keeps
 * that case apart from an empty value or an unknown name. The identity functions only stat files,
 * so a caller can compare them cheaply before deciding to run a tool again. No state is held
 * between calls.
 */
#include "syslib/samba/samba_tools.h"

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

// True for any exit code: callers test the code themselves, since ProbeParameter must still read
// the errors of a run that exited 1.
bool Answered(const base::CommandResult& run) {
  return run.end == base::CommandResult::End::kExited;
}

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  // All-blank text has to return here, as substr throws when given npos as its start.
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::string ParameterKey(const std::string& name) {
  std::string key;
  for (char c : name) {
    // The cast matters because tolower is undefined for negative char values. "Max Log Size"
    // becomes "maxlogsize".
    if (c != ' ' && c != '\t') key += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  // The change time catches a file whose modification time was set back after its contents were
  // altered.
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified == b.modified && a.changed == b.changed;
}

bool operator==(const ToolsIdentity& a, const ToolsIdentity& b) {
  return a.file[0] == b.file[0] && a.file[1] == b.file[1];
}

FileIdentity IdentityOfFile(const std::string& path) {
  FileIdentity identity;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return identity;  // a missing file is an identity too
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
  identity.modified = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
  identity.changed = status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec;
  return identity;
}

ToolsIdentity IdentityOf(const SambaTools& tools) {
  return ToolsIdentity{{IdentityOfFile(tools.testparm), IdentityOfFile(tools.smbd)}};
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
    // Section headers such as "[global]" have no leading tab and drop out here.
    if (line.empty() || line[0] != '\t') continue;
    const size_t separator = line.find(" =");
    if (separator == std::string::npos) continue;
    const std::string value = separator + 2 < line.size() ? line.substr(separator + 2) : "";
    // "\tmax log size = 5000" has its separator at 13, so 12 characters after the tab form the key
    // "maxlogsize", and " 5000" is trimmed to "5000". For a repeated key, emplace keeps the first
    // value.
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
  // Tested before the exit code, or an unknown name would come back as a failure to answer.
  if (run.errors.find("Unknown parameter") != std::string::npos) return ProbedParameter{};
  if (run.exitCode != 0) return std::nullopt;
  return ProbedParameter{true, Trimmed(run.output)};
}

std::optional<std::set<std::string>> ListVfsModules(const SambaTools& tools, std::string* folder) {
  // Cleared first so that the early returns leave "". If only opendir fails, the folder stays set
  // although the result is nullopt.
  folder->clear();
  const base::CommandResult run = base::RunBounded({tools.smbd, "-b"}, kToolLimit);
  if (!Answered(run) || run.exitCode != 0) return std::nullopt;
  const size_t at = run.output.find(kModulesLine);
  if (at == std::string::npos) return std::nullopt;
  // sizeof counts the terminating null, hence the minus one: 12 characters are skipped.
  const size_t start = at + sizeof kModulesLine - 1;
  *folder = Trimmed(run.output.substr(start, run.output.find('\n', start) - start)) + "/vfs";
  DIR* dir = opendir(folder->c_str());
  if (dir == nullptr) return std::nullopt;
  std::set<std::string> modules;
  while (const dirent* entry = readdir(dir)) {
    const size_t length = strlen(entry->d_name);
    // "acl_xattr.so" is 12 long and is kept as "acl_xattr"; a file named just ".so" is passed
    // over.
    if (length > 3 && strcmp(entry->d_name + length - 3, ".so") == 0) {
      modules.emplace(entry->d_name, length - 3);
    }
  }
  closedir(dir);
  return modules;
}

}  // namespace zevo::syslib::samba
