// Where the history is kept and where its faults are reported. The server's
// context holds one for all its requests; a command line call makes its own.
#pragma once

#include <string>

#include "history/fault_log.h"

namespace zevo::history {

struct HistoryStore {
  std::string databasePath;  // the SQLite file (its lock beside it)
  FaultLog* faults;          // told when the history fails and when it works again
};

}  // namespace zevo::history
