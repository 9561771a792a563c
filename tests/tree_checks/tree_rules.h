// What a call of the module may change in an appliance tree, and the shape
// each changed file must have. Every reliability check (fuzzing, hostile
// input, crashes, load) judges a call's changes by these rules.
#pragma once

#include <string>
#include <vector>

#include "tests/tree_checks/tree_snapshot.h"

namespace zevo::reliability {

struct ChangeRules {
  // A killed call may leave the system library's hidden temporary files
  // (".NAME.XXXXXX" beside the file it was replacing) and the module's
  // /etc/samba/smbinfo.conf.tmp.
  bool allowStrayTemporaries = false;
};

// The faults in going from `before` to `after`; empty when every change is
// one the module may make, in the shape it must have:
//   /etc/samba/smb.conf, /etc/zevoinfo.conf   edited in place (EditFaults)
//   /etc/samba/smbinfo.conf                   whole (SmbInfoFaults)
//   /etc/shadow                               only the guest entry changed
//   event and service logs                    only appended, whole lines
//   service state, pid and lock files         anything
//   what Samba answered (samba-facts)         anything
// Any other change is a fault.
std::vector<std::string> ChangeFaults(const TreeSnapshot& before, const TreeSnapshot& after,
                                      const ChangeRules& rules = ChangeRules());

// True for a name the temporary files of a save have: ".NAME.XXXXXX" or
// "NAME.tmp".
bool IsTemporaryName(const std::string& relativePath);

}  // namespace zevo::reliability
