// A module for testing the host: API "ZEVO.Test.Host", version 1, with
// methods that answer in every way a module can, well or badly, and that
// show the host's files and parameters as the module sees them.
#include <syslog.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/zevo_web_api.h"
#include "tests/support/file_text.h"

namespace {

Json::Value Params(ZEVO::APIRequest* request) { return request->GetParam("", Json::Value()); }

// The parameters, or "absent" when the call has none.
void Echo(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  response->SetSuccess(request->GetParam("", Json::Value("absent")));
}

void Fail(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  response->SetError(Params(request)["code"].asInt(), Json::Value());
}

void Silent(ZEVO::APIRequest*, ZEVO::APIResponse*) {}

void Twice(ZEVO::APIRequest*, ZEVO::APIResponse* response) {
  response->SetSuccess(Json::Value());
  response->SetError(2002, Json::Value());
}

void Throw(ZEVO::APIRequest*, ZEVO::APIResponse*) { throw std::runtime_error("thrown by the module"); }

void Log(ZEVO::APIRequest*, ZEVO::APIResponse* response) {
  syslog(LOG_ERR, "%s:%d %s", "ZEVO.Test.Host", 42, "logged line");
  response->SetSuccess(Json::Value());
}

// The text of the file at "path", or null when it cannot be read.
void Read(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  std::string text;
  if (!zevo::test::ReadWholeFile(Params(request)["path"].asString(), &text)) {
    response->SetSuccess(Json::Value());
    return;
  }
  response->SetSuccess(text);
}

void Write(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  const Json::Value params = Params(request);
  std::ofstream file(params["path"].asString(), std::ios::trunc);
  file << params["text"].asString();
  file.close();
  if (file) {
    response->SetSuccess(Json::Value());
  } else {
    response->SetError(2002, Json::Value());
  }
}

// Leaves a trace that the module was called, in the file that the test
// names through the environment (outside any tree).
void Mark(ZEVO::APIRequest*, ZEVO::APIResponse* response) {
  const char* marker = std::getenv("ZEVO_HOST_TEST_MARKER");
  if (marker != nullptr) std::ofstream(marker) << "called\n";
  response->SetSuccess(Json::Value());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZEVO::APITableRow* GetAPITable() {
  static const ZEVO::APITableRow kTable[] = {
      {"ZEVO.Test.Host", 1, "echo", Echo},
      {"ZEVO.Test.Host", 1, "fail", Fail},
      {"ZEVO.Test.Host", 1, "silent", Silent},
      {"ZEVO.Test.Host", 1, "twice", Twice},
      {"ZEVO.Test.Host", 1, "throw", Throw},
      {"ZEVO.Test.Host", 1, "log", Log},
      {"ZEVO.Test.Host", 1, "read", Read},
      {"ZEVO.Test.Host", 1, "write", Write},
      {"ZEVO.Test.Host", 1, "mark", Mark},
#ifdef ZEVO_INCOMPLETE_TABLE
      // A row without its entry function, before the end row.
      {"ZEVO.Test.Host", 1, "broken", nullptr},
#endif
      {nullptr, 0, nullptr, nullptr},
  };
  return kTable;
}
