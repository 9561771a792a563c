// One call as every caller makes it: the server's call and preview routes
// and `zevo-api call` and `preview` all go through here, so that a call
// means the same on every road.
//
//   1. The row, looked up first: a call that no row serves is refused before
//      anything else, so it takes no lock and reads no file.
//   2. Whether the call changes the appliance, from the one list of such
//      methods, asked once.
//   3. For a call on the appliance itself (not a preview's copy), the
//      services settled first (SettleServices).
//   4. The run: through the row's entry function, or, for a call that
//      changes the appliance, through the recorder the caller gives (the
//      history's, history/recorded_call.h).
//   5. The log line of a call that changes the appliance, when the caller
//      asks for it (the server).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "dispatch/call_dispatch.h"
#include "platform/zevo_web_api.h"

namespace zevo::dispatch {

struct CallRequest {
  std::string api;
  int version = 0;
  std::string method;
  Json::Value params;   // null: a call without parameters
  std::string user;     // who calls: the history's entry and the log line name them
  std::string address;  // the client's address, for the log line ("" from the command line)
  std::string client;   // where the call came from, as the client names itself (the history's)
};

// Runs a call that changes the appliance in place of DispatchCall, keeping
// it in the history on the way.
using Recorder = std::function<CallResult(const std::vector<ZEVO::APITableRow>& rows,
                                          const CallRequest& request)>;

class CallStep {
 public:
  // Looks the row up in `rows`, which must outlive the step.
  CallStep(const std::vector<ZEVO::APITableRow>& rows, CallRequest request);

  // False when no row serves the call; nothing else has been done then, and
  // NoRowReason() says so.
  bool HasRow() const { return row_ != nullptr; }
  std::string NoRowReason() const;

  bool ChangesAppliance() const { return changes_; }
  const CallRequest& request() const { return request_; }

  // Runs the call (kNoRow without a row): through `recorder` when the call
  // changes the appliance and one is given, else through the row itself.
  CallResult Run(const Recorder& recorder = nullptr) const;

  // Before the run of a call on the appliance (the server's call route and
  // `zevo-api call`; never a preview): resumes the pauses whose callers
  // have gone and, before a call that changes the appliance, does again
  // the service actions an earlier call could not do
  // (platform/service_recovery.h). Nothing without a row.
  void SettleServices() const;

  // The server's log line ("call by USER from ADDRESS: ...") for a call
  // that changes the appliance; nothing for the others or without a row.
  void LogLine(const CallResult& result) const;

 private:
  const std::vector<ZEVO::APITableRow>& rows_;
  CallRequest request_;
  const ZEVO::APITableRow* row_;
  bool changes_;
};

}  // namespace zevo::dispatch
