// A module for testing the server: API "ZEVO.Test.Server", version 1, with
// methods that answer well or badly, take their time, and leave a trace in
// the file named by ZEVO_SERVER_TEST_MARKER whenever they run.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/zevo_web_api.h"

namespace {

void Mark(const char* method) {
  const char* marker = std::getenv("ZEVO_SERVER_TEST_MARKER");
  if (marker != nullptr) std::ofstream(marker, std::ios::app) << method << '\n';
}

// Answers the parameters after waiting "ms" milliseconds.
void Sleep(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Mark("sleep");
  const Json::Value params = request->GetParam("", Json::Value());
  std::this_thread::sleep_for(std::chrono::milliseconds(params["ms"].asInt()));
  response->SetSuccess(params);
}

void Echo(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Mark("echo");
  response->SetSuccess(request->GetParam("", Json::Value("absent")));
}

void Silent(ZEVO::APIRequest*, ZEVO::APIResponse*) { Mark("silent"); }

void Twice(ZEVO::APIRequest*, ZEVO::APIResponse* response) {
  Mark("twice");
  response->SetSuccess(Json::Value());
  response->SetError(2002, Json::Value());
}

void Throw(ZEVO::APIRequest*, ZEVO::APIResponse*) {
  Mark("throw");
  throw std::runtime_error("thrown by the module");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZEVO::APITableRow* GetAPITable() {
  static const ZEVO::APITableRow kTable[] = {
      {"ZEVO.Test.Server", 1, "sleep", Sleep},
      {"ZEVO.Test.Server", 1, "echo", Echo},
      {"ZEVO.Test.Server", 1, "silent", Silent},
      {"ZEVO.Test.Server", 1, "twice", Twice},
      {"ZEVO.Test.Server", 1, "throw", Throw},
      {nullptr, 0, nullptr, nullptr},
  };
  return kTable;
}
