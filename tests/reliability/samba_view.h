// Samba's own reading of the configuration: `testparm -s` run in this
// process's mount namespace on /etc/samba/smb.conf (smbinfo.conf comes in
// through its include line). What testparm prints is what the daemons would
// use, so comparing two readings shows every parameter a call really changed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zevo::reliability {

struct SambaView {
  bool read = false;   // testparm ran and printed a configuration
  std::string error;   // why not
  // Section name to parameter name to value, as testparm prints them.
  std::map<std::string, std::map<std::string, std::string>> sections;
};

// False when testparm is not installed.
bool SambaViewAvailable();
SambaView ReadSambaView();

// What differs between two readings, apart from the parameters in
// `mayChange` (in section "global"): a section gained or lost, or any
// other parameter added, removed or changed.
std::vector<std::string> SambaViewDifferences(const SambaView& before, const SambaView& after,
                                              const std::set<std::string>& mayChange);

}  // namespace zevo::reliability
