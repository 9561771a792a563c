// The per-call handler of the shares API: the request, the response and the
// first error code recorded, with the three flows list, set and remove.
// Each entry function builds one on its stack; nothing outlives the call.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "platform/zevo_web_api.h"

namespace shares {

constexpr int kInvalidParameters = 2001;
constexpr int kSystemFailure = 2002;

struct Refusal;
class ConfText;

class ShareHandler {
 public:
  ShareHandler(ZEVO::APIRequest* request, ZEVO::APIResponse* response)
      : request_(request), response_(response) {}

  void List();
  void Set();
  void Remove();
  // An exception stopped the call: answered 2002, once.
  void ReportInterruption();

 private:
  Json::Value Params() const;
  // Records the code unless one is recorded already.
  void SetError(int code);
  // Logs the refusal's line and records 2001; false, for the caller's return.
  bool Refuse(const Refusal& refusal);
  // Logs `format`'s line with the last error and records 2002; false.
  bool SystemFailed(int line, const char* what);
  void ReportSuccess(const Json::Value& data = Json::Value());
  void ReportError();

  bool ReadSmbConf(std::string* text);
  bool WriteSmbConf(const std::string& text);
  bool ReloadSamba();
  // Under the settings' locks: reads smb.conf, lets `edit` change it (false
  // ends the call, its code recorded), writes what changed and reloads
  // smbd. Nothing is written when nothing changed.
  bool EditSmbConf(const std::function<bool(ConfText&)>& edit);
  bool SetShare(const Json::Value& request);
  bool RemoveShare(const std::string& name);

  ZEVO::APIRequest* request_;
  ZEVO::APIResponse* response_;
  int errorCode_ = 0;
  Json::Value errorData_;
  bool answered_ = false;
};

}  // namespace shares
