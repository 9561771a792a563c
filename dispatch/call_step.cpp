#include "dispatch/call_step.h"

#include <utility>

#include "base/server_log.h"
#include "dispatch/module_table.h"
#include "platform/service_recovery.h"

namespace zevo::dispatch {

CallStep::CallStep(const std::vector<ZEVO::APITableRow>& rows, CallRequest request)
    : rows_(rows),
      request_(std::move(request)),
      row_(FindRow(rows_, request_.api, request_.version, request_.method)),
      changes_(dispatch::ChangesAppliance(request_.method)) {}

std::string CallStep::NoRowReason() const {
  return NoRowText(request_.api, request_.version, request_.method);
}

CallResult CallStep::Run(const Recorder& recorder) const {
  if (row_ == nullptr) {
    CallResult result;
    result.outcome = CallOutcome::kNoRow;
    result.reason = NoRowReason();
    return result;
  }
  if (changes_ && recorder) return recorder(rows_, request_);
  return CallRow(*row_, request_.params);
}

void CallStep::SettleServices() const {
  if (row_ == nullptr) return;
  // A daemon left paused by a caller that has gone serves no client: any
  // call heals it first, a get as well as a set.
  (void)platform::ResumeDeadPauses();
  // A start, restart or reload an earlier call could not do is done before
  // a call that changes the appliance.
  if (changes_) (void)platform::FinishOwedServiceActions();
}

void CallStep::LogLine(const CallResult& result) const {
  if (row_ == nullptr || !changes_) return;
  base::LogCall(request_.user, request_.address, request_.api, request_.version,
                request_.method, result.OutcomeText());
}

}  // namespace zevo::dispatch
