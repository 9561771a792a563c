// The names and addresses by which this machine is reached: what its own
// certificate is made valid for.
#pragma once

#include <string>
#include <vector>

namespace zevo::server {

struct MachineNames {
  std::vector<std::string> hostNames;  // the host name, its full name, "localhost"
  std::vector<std::string> addresses;  // every address of an interface that is up, loopback included
};

// Never fails: a name or address that cannot be read is left out, and
// "localhost", 127.0.0.1 and ::1 are always there. No duplicates.
MachineNames ReadMachineNames();

}  // namespace zevo::server
