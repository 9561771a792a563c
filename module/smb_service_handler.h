// The per-call handler of the web API ZEVO.Core.FileServ.SMB.
//
// Every entry function builds one handler on its stack, runs one operation
// and lets it go. The handler records the first error code of the call and
// answers the host exactly once, at the end of the operation. It owns
// nothing and nothing outlives the call.
#pragma once

#include <json/value.h>

#include "module/version_rows.h"
#include "platform/zevo_system_library.h"
#include "platform/zevo_web_api.h"

// Error codes the module answers with.
namespace smb {
constexpr int kErrorInvalidInput = 2001;  // the call's parameters are invalid
constexpr int kErrorSystem = 2002;        // an operation on the system failed
}  // namespace smb

class SMBServiceHandler {
 public:
  SMBServiceHandler(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
  ~SMBServiceHandler();
  SMBServiceHandler(const SMBServiceHandler&) = delete;
  SMBServiceHandler& operator=(const SMBServiceHandler&) = delete;

  // The three methods of the API. Get and Set find the version's row
  // (module/version_rows.h) and hand it to every step; a version without
  // one is refused with 2002.
  void Get(int version);
  void Set(int version);
  void CleanCache();

  // Outcome. SetError keeps the first code recorded during the call.
  void SetError(int code);
  void ReportSuccess();
  void ReportSuccess(const Json::Value& data);
  void ReportError();
  // The entry functions' last line of defence: an exception cut the
  // operation short. Answers through ReportError unless the call has been
  // answered already, and then logs the request at `requestLine` (0: no
  // request line). Never throws.
  void ReportInterruption(int requestLine);

  // Basic settings (settings/). GetData reads under the settings lock
  // (common/settings_read_write_lock.h), which SetData holds itself.
  bool GetData(Json::Value& document, const smb::VersionRow& version);
  bool CheckData(const Json::Value& request, const smb::VersionRow& version);
  bool SetData(const Json::Value& request, const smb::VersionRow& version);
  bool EnableGuestWithNoPasswd();

  // Advanced options kept in /etc/samba/smbinfo.conf (advanced/).
  bool GetAdvancedData(Json::Value& document, const smb::VersionRow& version);
  bool SaveSmbAdvConf(VLIBSZHASH* hash);
  bool CheckAdvancedData(const Json::Value& request);
  // What the advanced options need of the current settings, before anything
  // is written: veto files switched on with a list to hide, where this Samba
  // has only the list. 2001 when refused.
  bool CheckAdvancedAgainstCurrent(const Json::Value& request, const Json::Value& current);
  bool SetAdvancedData(const Json::Value& request, const Json::Value& current,
                       const smb::VersionRow& version, bool& reloadRequest, bool& restartRequest);
  int UpdateSmbAdvHash(VLIBSZHASH** hash, bool on, const char* key, const char* value);

 private:
  // GetData without taking the settings lock: the reading itself, from the
  // files and the system library, for a caller that already holds the lock.
  bool ReadSettingsWhileLocked(Json::Value& document, const smb::VersionRow& version);
  // Refuses (2001) a set whose protocol range would be empty, before
  // anything is written.
  bool CheckProtocolRange(const Json::Value& request, const Json::Value& current,
                          const smb::VersionRow& version);
  // Step 3 of SetData: "max protocol" and "min protocol" by the version's
  // protocol style.
  bool SetProtocolRange(const Json::Value& request, const Json::Value& current,
                        const smb::VersionRow& version, bool& reloadRequest,
                        bool& restartRequest);
  // The row of `version`; null, with the line logged and 2002 recorded,
  // when the module has none.
  const smb::VersionRow* FindRow(int version);
  // Logs the call's parameter object after a failed get or set.
  void LogRequest(int line);

  ZEVO::APIRequest* request_;
  ZEVO::APIResponse* response_;
  int errorCode_;
  bool answered_;  // SetSuccess or SetError has been called
};

// Entry functions: the host reaches them through the API table.
#define SMB_EXPORT __attribute__((visibility("default")))
SMB_EXPORT void SMBGet(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SMB_EXPORT void SMBGet2(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SMB_EXPORT void SMBGet3(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SMB_EXPORT void SMBSet(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SMB_EXPORT void SMBSet2(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SMB_EXPORT void SMBSet3(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SMB_EXPORT void SMBCleanCache(ZEVO::APIRequest* request, ZEVO::APIResponse* response);

extern "C" SMB_EXPORT const ZEVO::APITableRow gTable[];
extern "C" SMB_EXPORT const ZEVO::APITableRow* GetAPITable();
