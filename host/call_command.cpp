// zevo-api call API VERSION METHOD [PARAMS_JSON]
#include <json/reader.h>

#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "host_commands.h"
#include "module_table.h"
#include "reply_line.h"
#include "sandbox.h"
#include "zevo_web_api.h"

namespace zevo::host {
namespace {

// Strict JSON: no comments, no trailing text, no duplicate keys. Any JSON
// value is passed on; the module decides what it accepts.
bool ParseParams(const std::string& text, Json::Value* params, std::string* error) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string why;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), params, &why);
  } catch (const std::exception& e) {
    // The reader throws instead of failing on nesting beyond its limit.
    why = e.what();
  }
  if (!parsed) {
    // The reader's message spans lines; keep the host's message on one.
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    for (char& c : why) {
      if (c == '\n') c = ' ';
    }
    *error = "PARAMS_JSON is not valid JSON: " + why;
    return false;
  }
  return true;
}

int HostError(const std::string& message) {
  std::cerr << "zevo-api: " << message << '\n';
  return kExitHostError;
}

}  // namespace

int RunCall(const HostOptions& options, const CallArguments& call) {
  std::string error;
  Json::Value params;  // null: a call without parameters
  if (call.hasParams && !ParseParams(call.paramsJson, &params, &error)) {
    return HostError(error);
  }

  const ZEVO::APITableRow* table = LoadModuleTable(options.modulePath, &error);
  std::vector<ZEVO::APITableRow> rows;
  if (table == nullptr || !ReadTableRows(table, &rows, &error)) {
    return HostError(error + " (module " + options.modulePath + ")");
  }
  const ZEVO::APITableRow* row = FindRow(rows, call.api, call.version, call.method);
  if (row == nullptr) {
    return HostError("no row of the module serves " + call.api + " version " +
                     std::to_string(call.version) + " method " + call.method +
                     " (see zevo-api list)");
  }

  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return HostError("--root " + options.root + ": " + error);
  }

  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  try {
    row->entry(&request, &response);
  } catch (const std::exception& e) {
    return HostError(std::string("the module threw an exception: ") + e.what());
  } catch (...) {
    return HostError("the module threw an exception");
  }

  if (response.AnswerCount() != 1) {
    return HostError("the module answered " + std::to_string(response.AnswerCount()) +
                     " times instead of once");
  }
  if (response.Succeeded()) {
    std::cout << SuccessLine(response.Data()) << std::endl;
    return kExitSuccess;
  }
  std::cout << ErrorLine(response.ErrorCode()) << std::endl;
  return kExitCallFailed;
}

}  // namespace zevo::host
