// Running one web API call through a module's table: matching the row,
// calling its entry function with a fresh request and response, and
// keeping the module's answer as JSON. The command line and the server
// both run their calls through the call step (call_step.h), which comes
// here, so a call means the same on either road; each renders the reply
// line itself (reply_line.h), where it leaves the process.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "platform/zevo_web_api.h"

namespace zevo::dispatch {

// What became of a call.
enum class CallOutcome {
  kAnswered,     // the module answered once; `reply` is its answer
  kNoRow,        // no row serves the API, version and method: nothing was called
  kModuleFault,  // the module threw, or answered zero or two times
};

struct CallResult {
  CallOutcome outcome = CallOutcome::kNoRow;
  // kAnswered: {"success":true,"data":DATA} or {"success":false,"error":{"code":CODE}}.
  Json::Value reply;
  std::string reason;  // otherwise: why there is no reply

  // kAnswered and the module reported success.
  bool Succeeded() const;
  // kAnswered and not succeeded: the module's error code (0 otherwise).
  int ErrorCode() const;
  // "success", "error CODE" or "module fault: REASON", for the log.
  std::string OutcomeText() const;
};

// Matches the row of `api`, `version` and `method` in `rows` and runs it
// with `params` (null: a call without parameters). Safe to call from many
// threads at once: every call has its own request and response.
CallResult DispatchCall(const std::vector<ZEVO::APITableRow>& rows, const std::string& api,
                        int version, const std::string& method, const Json::Value& params);

// Runs `row` with `params`, as DispatchCall does once it found the row.
CallResult CallRow(const ZEVO::APITableRow& row, const Json::Value& params);

// "no row of the module serves API version VERSION method METHOD", the
// reason of kNoRow.
std::string NoRowText(const std::string& api, int version, const std::string& method);

// Whether calls of `method` change the appliance (set, clean_cache), from
// the one list of such methods: they are recorded in its history and
// written to the server's log; the reads (get) are neither.
bool ChangesAppliance(const std::string& method);

}  // namespace zevo::dispatch
