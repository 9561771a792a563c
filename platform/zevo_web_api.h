// The host web API server's side of a call, as a loaded module sees it.
//
// The host loads the module, calls GetAPITable() and reads the rows up to the
// all-zero row. For each call it runs the entry function of the row whose API
// name, version and method match, with a request and a response that stay
// valid until the entry function returns. The module calls back only on the
// calling thread.
#pragma once

#include <json/value.h>

#include <string>

namespace ZEVO {

// The parameters of one call.
class APIRequest {
 public:
  // Host side: a request carrying `params` (null for a call without any).
  explicit APIRequest(const Json::Value& params);
  ~APIRequest();
  APIRequest(const APIRequest&) = delete;
  APIRequest& operator=(const APIRequest&) = delete;

  // The empty key "" yields the whole parameter set; any other key yields
  // that member of it. `defaultValue` is returned when there is nothing
  // under the key (for "": a call without parameters).
  Json::Value GetParam(const std::string& key, const Json::Value& defaultValue) const;

 private:
  struct Impl;
  Impl* impl_;
};

// The outcome of one call. A module answers exactly once per call, with
// either SetSuccess or SetError.
class APIResponse {
 public:
  APIResponse();
  ~APIResponse();
  APIResponse(const APIResponse&) = delete;
  APIResponse& operator=(const APIResponse&) = delete;

  // The call succeeded; `data` is its result (null when there is none).
  void SetSuccess(const Json::Value& data);
  // The call failed with `code` (2001 invalid parameters, 2002 a system
  // operation failed); `data` travels with the error (null when none).
  void SetError(int code, const Json::Value& data);

  // Host side: what the module answered.
  int AnswerCount() const;  // 1 for a well-behaved module
  bool Succeeded() const;
  int ErrorCode() const;             // 0 unless SetError was called
  const Json::Value& Data() const;  // of the last answer

 private:
  struct Impl;
  Impl* impl_;
};

// An entry function of a module.
using APIEntry = void (*)(APIRequest* request, APIResponse* response);

// One row of a module's API table. The table ends with a row whose four
// fields are all zero.
struct APITableRow {
  const char* api;      // web API name, for example "ZEVO.Core.FileServ.SMB"
  int version;          // API version served by the row
  const char* method;   // method name, for example "get"
  APIEntry entry;       // called for this API, version and method
};

}  // namespace ZEVO

// Exported by every module under these unmangled names.
extern "C" const ZEVO::APITableRow* GetAPITable();
