// Which calls the history records: those that change the appliance. Apart
// from the recording itself, so that a host can tell without loading SQLite.
#pragma once

#include <string>

namespace zevo::history {

inline bool IsRecordedMethod(const std::string& method) {
  return method == "set" || method == "clean_cache";
}

}  // namespace zevo::history
