/*
 * Carries one API call from its parameters to a single answer. Set and Remove check the request
 * first and take the locks only for one that passes; EditSmbConf then reads smb.conf, lets a
 * callback change the ConfText, writes the result and reloads samba, while List only reads under
 * the shared lock. Steps that fail log their line, record a code and return false, so the flow
 * falls through to ReportError. The first recorded code wins, and answered_ keeps a second answer
 * from going out.
 */
#include "shares/module/share_handler.h"

#include <json/writer.h>

#include <memory>

#include "common/log_lines.h"
#include "common/settings_read_write_lock.h"
#include "common/whole_set_lock.h"
#include "platform/last_error.h"
#include "platform/samba_shares.h"
#include "platform/whole_file.h"
#include "platform/zevo_system_library.h"
#include "shares/checks/share_checks.h"
#include "shares/module/share_log.h"
#include "shares/sections/conf_text.h"
#include "shares/sections/share_fields.h"

namespace shares {
namespace {

constexpr char kSmbConf[] = "/etc/samba/smb.conf";
constexpr char kSamba[] = "samba";

// With an empty indentation the writer puts out no line breaks, so the request stays on one log
// line.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Frees the text on each way out of ReadSmbConf, including an exception from assign().
struct WholeText {
  char* data = nullptr;
  ~WholeText() { VLIBCFileFreeWhole(data); }
};

}  // namespace

Json::Value ShareHandler::Params() const { return request_->GetParam("", Json::Value()); }

void ShareHandler::SetError(int code) {
  if (errorCode_ == 0) errorCode_ = code;
}

bool ShareHandler::Refuse(const Refusal& refusal) {
  SHARE_LOG(line::kRefused, "%s:%d %s: %s", refusal.field.c_str(), refusal.reason.c_str());
  // The details are stored only with the first error, so they belong to the code that SetError
  // keeps.
  if (errorCode_ == 0) {
    errorData_ = Json::objectValue;
    errorData_["field"] = refusal.field;
    errorData_["reason"] = refusal.reason;
  }
  SetError(kInvalidParameters);
  return false;
}

bool ShareHandler::SystemFailed(int logLine, const char* what) {
  // Read first, while the last error is still that of the failed call; the callers' locks and
  // buffers are released only after this returns.
  const int code = VLIBCErrGet();
  const char* file = VLIBCErrorGetFile();
  const int where = VLIBCErrorGetLine();
  SHARE_LOG(logLine, "%s:%d Failed to %s.[0x%04X %s:%d]", what, static_cast<unsigned>(code),
            file != nullptr ? file : "", where);
  SetError(kSystemFailure);
  return false;
}

void ShareHandler::ReportSuccess(const Json::Value& data) {
  if (answered_) return;
  answered_ = true;
  response_->SetSuccess(data);
}

void ShareHandler::ReportError() {
  if (answered_) return;
  if (errorCode_ == 0) {
    SHARE_LOG(line::kNoErrorSetup, "%s:%d There is no error setup");
    errorCode_ = kSystemFailure;
  }
  answered_ = true;
  response_->SetError(errorCode_, errorData_);
  SHARE_LOG(line::kRequest, "%s:%d Request: %s", Compact(Params()).c_str());
}

void ShareHandler::ReportInterruption() {
  SHARE_LOG(line::kInterrupted, "%s:%d The call was interrupted by an exception");
  // A code recorded before the exception is kept, and ReportError sends nothing if the call was
  // answered already.
  SetError(kSystemFailure);
  ReportError();
}

bool ShareHandler::ReadSmbConf(std::string* text) {
  WholeText whole;
  size_t length = 0;
  if (VLIBCFileReadWhole(kSmbConf, &whole.data, &length) < 0) {
    return SystemFailed(line::kReadSmbConf, "read /etc/samba/smb.conf");
  }
  // Assigned by length, so a NUL byte in the file does not cut the text short.
  text->assign(whole.data, length);
  return true;
}

bool ShareHandler::WriteSmbConf(const std::string& text) {
  if (VLIBCFileReplaceWhole(kSmbConf, text.data(), text.size()) < 0) {
    return SystemFailed(line::kWriteSmbConf, "write /etc/samba/smb.conf");
  }
  return true;
}

bool ShareHandler::ReloadSamba() {
  if (!VLIBServiceIsEnabled(kSamba)) return true;  // nothing runs to reload
  // An smbd that is not running reads the new file when it starts.
  if (VLIBServiceReload(kSamba) < 0 && VLIBCErrGet() != zevo::platform::kErrNotRunning) {
    return SystemFailed(line::kReloadSamba, "reload samba");
  }
  return true;
}

void ShareHandler::List() {
  smb::SettingsReadWriteLock settings(smb::LockMode::kShared, smb::line::kLockSettingsForGet);
  std::string text;
  if (!settings.Acquire()) {
    SystemFailed(line::kLockSettings, "lock the settings");
  } else if (ReadSmbConf(&text)) {
    // The text is a copy by now, so writers need not wait while it is parsed.
    settings.Release();
    ReportSuccess(SharesOfText(text));
    return;
  }
  ReportError();
}

// The locks are the SMB settings' own, and a lock that cannot be taken
// writes its line as theirs (with its meaning there); this module's line
// follows it.
bool ShareHandler::EditSmbConf(const std::function<bool(ConfText&)>& edit) {
  // Both locks are taken before the read and held through the write, so that no other holder of
  // them changes the file between the two and has its edit overwritten.
  smb::WholeSetLock lock;
  if (!lock.Acquire()) return SystemFailed(line::kLockSettings, "lock the settings");
  smb::SettingsReadWriteLock settings(smb::LockMode::kExclusive, smb::line::kLockSettingsForSet);
  if (!settings.Acquire()) return SystemFailed(line::kLockSettings, "lock the settings");
  std::string before;
  if (!ReadSmbConf(&before)) return false;
  ConfText conf(before);
  if (!edit(conf)) return false;
  const std::string after = conf.Text();
  if (after == before) return true;
  // Asked before the file changes, so a reload that could not happen
  // leaves the file as it was.
  if (VLIBServiceIsEnabled(kSamba) && VLIBServiceCanAct(kSamba) < 0) {
    return SystemFailed(line::kServiceCannotAct, "act on samba");
  }
  if (!WriteSmbConf(after)) return false;
  // Readers need not wait for the reload; `lock` stays in scope until the return. A reload that
  // fails here leaves the new file in place, and the call answers 2002.
  settings.Release();
  return ReloadSamba();
}

bool ShareHandler::SetShare(const Json::Value& request) {
  const std::string name = request["name"].asString();
  return EditSmbConf([&](ConfText& conf) {
    const Section* existing = conf.Find(name);
    if (existing == nullptr) {
      // Whether the share exists is known only once the file is read under the locks, so
      // CheckSetRequest cannot make this check.
      if (request["path"].isNull()) return Refuse({"path", "required to create a share"});
      conf.AppendSection(name);
    }
    ApplyFields(&conf, existing != nullptr ? existing->name : name, request);
    return true;
  });
}

bool ShareHandler::RemoveShare(const std::string& name) {
  // The spelling in the file, which may differ in case from the request: "media" finds [Media],
  // and the connections of "Media" are closed. It is copied because RemoveSection rebuilds the
  // parsed sections.
  std::string section;
  const bool removed = EditSmbConf([&](ConfText& conf) {
    const Section* existing = conf.Find(name);
    if (existing == nullptr) return Refuse({"name", "no share of that name"});
    section = existing->name;
    conf.RemoveSection(section);
    return true;
  });
  if (!removed) return false;
  // The reload stops new connections; those open now are closed here.
  if (ZEVOSambaCloseShare(section.c_str()) < 0) {
    return SystemFailed(line::kCloseShare, "close the share's connections");
  }
  return true;
}

void ShareHandler::Set() {
  const Json::Value request = Params();
  const Refusal refusal = CheckSetRequest(request);
  if (refusal) {
    Refuse(refusal);
  } else if (SetShare(request)) {
    ReportSuccess();
    return;
  }
  ReportError();
}

void ShareHandler::Remove() {
  const Json::Value request = Params();
  const Refusal refusal = CheckRemoveRequest(request);
  if (refusal) {
    Refuse(refusal);
  } else if (RemoveShare(request["name"].asString())) {
    ReportSuccess();
    return;
  }
  ReportError();
}

}  // namespace shares
