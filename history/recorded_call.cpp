#include "history/recorded_call.h"

#include "calllog/call_log.h"
#include "history/client_text.h"
#include "history/known_files.h"
#include "history/outside_change.h"
#include "history/window_look.h"
#include "profiles/profile_list.h"

namespace zevo::history {
namespace {

// What the caller was told: the module's reply, or the host's refusal when
// the module did not answer once.
Json::Value ReplyOf(const dispatch::CallResult& call) {
  if (call.outcome == dispatch::CallOutcome::kAnswered) return call.reply;
  Json::Value reply(Json::objectValue);
  reply["success"] = false;
  reply["error"]["reason"] = call.reason;
  return reply;
}

// The files as the set's own writes left them: those at its settings
// window's close, else (a module that marks none) those now.
bool FilesOfSet(const std::string& api, const WindowLook& window, const Json::Value& settings,
                KnownState* known) {
  std::string ignored;  // unreadable files: the next look finds them again
  if (!window.Written(known) && !KnownNow(api, settings, known, &ignored)) return false;
  known->settings = settings;
  return true;
}

// A set that could not be recorded still wrote the host's own change.
void NoteUnrecordedSet(const std::string& api, bool isSet, const WindowLook& window) {
  KnownState known;
  if (isSet && FilesOfSet(api, window, Json::Value(), &known)) NoteUnrecordedWrite(known);
}

}  // namespace

dispatch::CallResult RecordCall(const std::vector<ZEVO::APITableRow>& rows,
                                const dispatch::CallRequest& request, const HistoryStore& store) {
  RecordedCall recorded(rows, request.api, store);
  return recorded.Run(request.version, request.method, request.params, request.user,
                      request.client)
      .call;
}

dispatch::Recorder Recorder(const HistoryStore& store) {
  return [&store](const std::vector<ZEVO::APITableRow>& rows,
                  const dispatch::CallRequest& request) { return RecordCall(rows, request, store); };
}

Json::Value SettingsFromGetCall(const std::vector<ZEVO::APITableRow>& rows,
                                const std::string& api) {
  const profiles::Profile* profile = profiles::Find(api);
  const profiles::SettingsRead read =
      profile == nullptr ? profiles::SettingsRead{"get", nullptr, nullptr} : profile->settings;
  const dispatch::CallResult got = dispatch::DispatchCall(
      rows, api, profiles::CurrentVersion(rows, api), read.method, Json::Value());
  if (!got.Succeeded()) return Json::Value();
  return read.fromData == nullptr ? got.reply["data"] : read.fromData(got.reply["data"]);
}

Json::Value TouchedSettings(const std::string& api, const Json::Value& settings,
                            const Json::Value& params) {
  const profiles::Profile* profile = profiles::Find(api);
  if (profile == nullptr || profile->settings.touchedBy == nullptr || settings.isNull()) {
    return settings;
  }
  return profile->settings.touchedBy(settings, params);
}

RecordedCall::RecordedCall(const std::vector<ZEVO::APITableRow>& rows, std::string api,
                           const HistoryStore& store)
    : rows_(rows), api_(std::move(api)), stateApi_(KnownStateApi(api_)), faults_(store.faults) {
  lock_ = std::make_unique<HistoryLock>(LockPathOf(store.databasePath), kHistoryLockWaitMs,
                                        &error_);
  if (!lock_->Held()) return;
  database_ = Database::Open(store.databasePath, &error_);
}

Database* RecordedCall::database(std::string* error) {
  if (database_ == nullptr) *error = error_;
  return database_.get();
}

const Json::Value& RecordedCall::SettingsBefore() {
  // A flag and not a null test, because null is also what a failed get leaves and it must not be
  // read again.
  if (!beforeRead_) {
    before_ = SettingsFromGetCall(rows_, api_);
    beforeRead_ = true;
  }
  return before_;
}

const Json::Value& RecordedCall::KnownSettingsBefore() {
  if (stateApi_ == api_) return SettingsBefore();
  if (!stateBeforeRead_) {
    stateBefore_ = SettingsFromGetCall(rows_, stateApi_);
    stateBeforeRead_ = true;
  }
  return stateBefore_;
}

RecordedResult RecordedCall::Run(int version, const std::string& method,
                                 const Json::Value& params, const std::string& user,
                                 const std::string& client, std::int64_t restoreOf) {
  RecordedResult result;
  // The methods that write settings files: the SMB settings' set, the
  // shared folders' set and remove.
  const bool isSet = method == "set" || method == "remove";
  // Without a database there is nothing to record, so no reason to read.
  // A change made outside since the last recorded one is recorded first,
  // so that this call's entry never takes it in silently.
  if (database_ != nullptr) {
    std::string outsideError;
    if (!FinishPendingCall(*database_, KnownSettingsBefore(), &outsideError) ||
        !RecordOutsideChange(*database_, stateApi_, KnownSettingsBefore(),
                             &result.outsideEntryId, &outsideError)) {
      faults_->Report(outsideError);
    }
  }

  // Joins the caller's call when it made one (the server's routes do).
  const calllog::CallScope scope;
  Entry entry;
  entry.user = user;
  entry.client = ClientText(client);
  entry.api = api_;
  entry.version = version;
  entry.method = method;
  entry.request = params;
  entry.restoreOf = restoreOf;
  entry.callId = scope.id();
  // Without a database no entry is written: nothing to read the settings for.
  if (isSet && database_ != nullptr) entry.before = TouchedSettings(api_, SettingsBefore(), params);
  // Kept before the call's first write. Without it a kill would leave the
  // call's changes to be recorded as made outside the server.
  if (database_ != nullptr) {
    Entry pending = entry;
    pending.time = UtcNow();  // a call finished by a later look keeps its start
    std::string pendingError;
    if (!database_->WritePending(pending, &pendingError)) faults_->Report(pendingError);
  }

  // A set looks again, and keeps its files, inside its settings window.
  WindowLook window(database_.get(), stateApi_, KnownSettingsBefore(), faults_);
  result.call = dispatch::DispatchCall(rows_, api_, version, method, params);
  if (result.outsideEntryId == 0) result.outsideEntryId = window.outsideEntryId();
  if (result.call.outcome == dispatch::CallOutcome::kNoRow) {
    std::string ignored;  // nothing ran: a pending call left would only say so
    if (database_ != nullptr) (void)database_->ClearPending(&ignored);
    return result;
  }
  if (database_ == nullptr) {
    result.historyError = error_;
    faults_->Report(error_);
    NoteUnrecordedSet(stateApi_, isSet, window);
    return result;
  }

  entry.reply = ReplyOf(result.call);
  entry.log = calllog::ShortLinesJson(scope.Lines());
  // A set's writes are the host's own: the files it left become the known
  // state in its entry's transaction.
  KnownState known;
  bool knownRead = false;
  if (isSet) {
    const Json::Value after = SettingsFromGetCall(rows_, api_);
    entry.after = TouchedSettings(api_, after, params);
    const Json::Value stateAfter =
        stateApi_ == api_ ? after : SettingsFromGetCall(rows_, stateApi_);
    knownRead = FilesOfSet(stateApi_, window, stateAfter, &known);
  }
  // A pending call left by a failed append is finished by the next look:
  // the entry then says "not answered", never that someone else did it.
  if (!database_->Append(&entry, &result.historyError, knownRead ? &known : nullptr, true)) {
    faults_->Report(result.historyError);
    if (knownRead) NoteUnrecordedWrite(known);
    return result;
  }
  faults_->Clear();
  if (knownRead) ForgetUnrecordedWrite();
  result.entryId = entry.id;
  return result;
}

}  // namespace zevo::history
