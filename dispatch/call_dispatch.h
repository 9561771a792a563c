// Running one web API call through a module's table: matching the row,
// calling its entry function with a fresh request and response, and
// wrapping the answer into the reply line. The command line and the server
// both answer through here, so a call means the same on either road.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "platform/zevo_web_api.h"

namespace zevo::host {

// What became of a call.
enum class CallOutcome {
  kAnswered,     // the module answered once; `line` is the reply line
  kNoRow,        // no row serves the API, version and method: nothing was called
  kModuleFault,  // the module threw, or answered zero or two times
};

struct CallResult {
  CallOutcome outcome = CallOutcome::kNoRow;
  bool succeeded = false;  // kAnswered: the module reported success
  int errorCode = 0;       // kAnswered and not succeeded: the module's code
  std::string line;        // kAnswered: {"success":...} as one line of JSON
  std::string reason;      // otherwise: why there is no reply line
};

// Matches the row of `api`, `version` and `method` in `rows` and runs it
// with `params` (null: a call without parameters). Safe to call from many
// threads at once: every call has its own request and response.
CallResult DispatchCall(const std::vector<ZEVO::APITableRow>& rows, const std::string& api,
                        int version, const std::string& method, const Json::Value& params);

}  // namespace zevo::host
