// Asking the installed Samba's own tools what it is: the checker (testparm)
// on an empty configuration for every parameter with its default, the
// checker again for a single name that list does not hold (a synonym, or a
// name Samba does not know), and the server's build paths (smbd -b) for the
// folder of its VFS modules.
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace zevo::syslib::samba {

struct SambaTools {
  std::string testparm = "/usr/bin/testparm";
  std::string smbd = "/usr/sbin/smbd";
};

// The name as Samba compares names: lower case, no blanks.
std::string ParameterKey(const std::string& name);

// Which files the answers come from: both tools' device, inode, size,
// modification and change times. Equal identities give equal answers.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // nanoseconds
  long long changed = 0;
};
bool operator==(const FileIdentity& a, const FileIdentity& b);
// A missing file has the identity of all zeros.
FileIdentity IdentityOfFile(const std::string& path);

struct ToolsIdentity {
  FileIdentity file[2];  // testparm, smbd
};
bool operator==(const ToolsIdentity& a, const ToolsIdentity& b);
ToolsIdentity IdentityOf(const SambaTools& tools);

// Every parameter `testparm -sv` prints for an empty configuration, by
// ParameterKey, with its default; nullopt when testparm cannot answer.
std::optional<std::map<std::string, std::string>> ListParameters(const SambaTools& tools);

// One name asked alone: known with its default, unknown, or nullopt when
// testparm cannot answer.
struct ProbedParameter {
  bool known = false;
  std::string value;
};
std::optional<ProbedParameter> ProbeParameter(const SambaTools& tools, const std::string& name);

// The VFS modules in the folder smbd was built to load them from; nullopt
// when smbd or the folder cannot be read. *folder is that folder ("" when
// smbd did not name one), so that a kept list can be checked against it.
std::optional<std::set<std::string>> ListVfsModules(const SambaTools& tools, std::string* folder);

}  // namespace zevo::syslib::samba
