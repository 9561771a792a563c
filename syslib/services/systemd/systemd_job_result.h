// What systemd's result of a finished job means for the action that queued
// it (the results of JobRemoved, org.freedesktop.systemd1(5)).
#pragma once

#include <string>

namespace zevo::syslib {

struct JobVerdict {
  bool ok;
  std::string reason;  // for a failure: what the result says, and the unit's state
};

// `result` is systemd's word ("done", "failed", ...), `unit` the unit's
// name and `unitState` its state once the job ended (DescribeUnitState;
// may be empty when it could not be read).
JobVerdict JudgeJobResult(const std::string& result, const std::string& unit,
                          const std::string& unitState);

}  // namespace zevo::syslib
