#include "history/recorded_call.h"

#include "calllog/call_log.h"
#include "dispatch/strict_json.h"

namespace zevo::history {
namespace {

// What the caller was told, as JSON: the reply line, or the host's refusal
// when the module did not answer once.
Json::Value ReplyOf(const host::CallResult& call) {
  Json::Value reply;
  std::string ignored;
  if (call.outcome == host::CallOutcome::kAnswered &&
      host::ParseStrictJson(call.line, &reply, &ignored)) {
    return reply;
  }
  reply = Json::objectValue;
  reply["success"] = false;
  reply["error"]["reason"] = call.reason;
  return reply;
}

}  // namespace

bool IsRecordedMethod(const std::string& method) {
  return method == "set" || method == "clean_cache";
}

host::CallResult DispatchRecorded(const std::vector<ZEVO::APITableRow>& rows,
                                  const std::string& api, int version, const std::string& method,
                                  const Json::Value& params, const std::string& user) {
  if (!IsRecordedMethod(method)) return host::DispatchCall(rows, api, version, method, params);
  RecordedCall recorded(rows, api, kDatabasePath, &ProcessFaultLog());
  return recorded.Run(version, method, params, user).call;
}

std::string LockPathOf(const std::string& databasePath) { return databasePath + ".lock"; }

Json::Value ReadSettings(const std::vector<ZEVO::APITableRow>& rows, const std::string& api) {
  const host::CallResult get = host::DispatchCall(rows, api, 3, "get", Json::Value());
  Json::Value reply;
  std::string ignored;
  if (get.outcome != host::CallOutcome::kAnswered || !get.succeeded ||
      !host::ParseStrictJson(get.line, &reply, &ignored)) {
    return Json::Value();
  }
  return reply["data"];
}

RecordedCall::RecordedCall(const std::vector<ZEVO::APITableRow>& rows, std::string api,
                           const std::string& databasePath, FaultLog* faults)
    : rows_(rows), api_(std::move(api)), faults_(faults) {
  lock_ = std::make_unique<HistoryLock>(LockPathOf(databasePath), kHistoryLockWaitMs, &error_);
  if (!lock_->Held()) return;
  database_ = Database::Open(databasePath, &error_);
}

Database* RecordedCall::database(std::string* error) {
  if (database_ == nullptr) *error = error_;
  return database_.get();
}

const Json::Value& RecordedCall::SettingsBefore() {
  if (!beforeRead_) {
    before_ = ReadSettings(rows_, api_);
    beforeRead_ = true;
  }
  return before_;
}

RecordedResult RecordedCall::Run(int version, const std::string& method,
                                 const Json::Value& params, const std::string& user,
                                 std::int64_t restoreOf) {
  RecordedResult result;
  const bool recorded = IsRecordedMethod(method);
  const bool isSet = method == "set";
  // Without a database there is nothing to record, so no reason to read.
  if (recorded && isSet && database_ != nullptr) (void)SettingsBefore();

  // Joins the caller's call when it made one (the server's routes do).
  const calllog::CallScope scope;
  result.call = host::DispatchCall(rows_, api_, version, method, params);
  if (!recorded || result.call.outcome == host::CallOutcome::kNoRow) return result;
  if (database_ == nullptr) {
    result.historyError = error_;
    faults_->Report(error_);
    return result;
  }

  Entry entry;
  entry.user = user;
  entry.api = api_;
  entry.version = version;
  entry.method = method;
  entry.request = params;
  entry.reply = ReplyOf(result.call);
  entry.restoreOf = restoreOf;
  entry.callId = scope.id();
  entry.log = calllog::ShortLinesJson(scope.Lines());
  if (isSet) {
    entry.before = before_;
    entry.after = ReadSettings(rows_, api_);
  }
  if (!database_->Append(&entry, &result.historyError)) {
    faults_->Report(result.historyError);
    return result;
  }
  faults_->Clear();
  result.entryId = entry.id;
  return result;
}

}  // namespace zevo::history
