// The answers about the installed Samba kept across processes in one small
// file, so that a process asks Samba's tools only when the tools changed.
// The file names the tools it was asked of, with their identities (and that
// of the VFS module folder): an answer read back is used only while all of
// them are the same. A damaged or foreign file reads as none; a file that
// cannot be written leaves the answer kept in the process only.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "syslib/samba/samba_tools.h"

namespace zevo::syslib::samba {

// What one Samba answered.
struct SambaFacts {
  SambaTools tools;
  ToolsIdentity identity;
  std::map<std::string, std::string> parameters;  // by ParameterKey
  std::map<std::string, ProbedParameter> probed;  // names the list lacks
  std::optional<std::set<std::string>> vfsModules;
  std::string modulesFolder;  // "" when smbd named none
  FileIdentity modulesFolderIdentity;
};

// The facts kept at `path` for these tools as they are now; nullopt when
// the file is missing, damaged, of another format, or kept for other tools
// or other files, or when the module folder changed since.
std::optional<SambaFacts> ReadKeptFacts(const std::string& path, const SambaTools& tools,
                                        const ToolsIdentity& identity);

// Replaces the file at `path` with `facts` (temporary file, fsync, rename),
// creating its folder when missing. False when it cannot be written or the
// facts cannot be kept in it; no error is recorded, since the file only
// spares a later process the asking.
bool WriteKeptFacts(const std::string& path, const SambaFacts& facts);

}  // namespace zevo::syslib::samba
