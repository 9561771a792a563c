/*
 * Loads the module's table once and calls its entries in this process. FindEntry picks an entry
 * out of the rows ModuleRows keeps, and CallOrThrow runs it with a request and a response made for
 * that call, turning a bad answer into an exception that carries the last captured log line. The
 * rows and the list of reading entries are function statics, built on first use and kept until the
 * process ends.
 */
#include "bench/module_calls.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dispatch/call_dispatch.h"
#include "dispatch/module_table.h"
#include "platform/call_look.h"
#include "tests/support/syslog_capture.h"

#ifndef ZEVO_MODULE_PATH
#error "ZEVO_MODULE_PATH must name the module"
#endif

namespace zevo::bench {
namespace {

constexpr char kApiName[] = "ZEVO.Core.FileServ.SMB";

// The module logs only on failures; its last line explains one.
std::string LastLogLine() {
  const std::vector<test::LogLine> lines = test::TakeLogCapture();
  return lines.empty() ? "(none)" : lines.back().text;
}

}  // namespace

const std::vector<ZEVO::APITableRow>& ModuleRows() {
  // A throw in the initializer leaves the static unset, so the next call tries the load again.
  static const std::vector<ZEVO::APITableRow> rows = [] {
    std::string error;
    const ZEVO::APITableRow* table = dispatch::LoadModuleTable(ZEVO_MODULE_PATH, &error);
    std::vector<ZEVO::APITableRow> read;
    if (table == nullptr || !dispatch::ReadTableRows(table, &read, &error)) {
      throw std::runtime_error(error + " (module " ZEVO_MODULE_PATH ")");
    }
    return read;
  }();
  return rows;
}

ZEVO::APIEntry FindEntry(int version, const std::string& method) {
  const ZEVO::APITableRow* row = dispatch::FindRow(ModuleRows(), kApiName, version, method);
  if (row == nullptr) {
    throw std::runtime_error("the module serves no " + method + " in version " +
                             std::to_string(version));
  }
  return row->entry;
}

namespace {

// As the host calls it (dispatch/call_dispatch.cpp): a method that changes
// nothing runs inside one look at the files (platform/call_look.h).
bool OnlyReads(ZEVO::APIEntry entry) {
  // Entries are compared, not method names: one that serves several rows counts as reading as soon
  // as one of those rows changes nothing.
  static const std::vector<ZEVO::APIEntry> reading = [] {
    std::vector<ZEVO::APIEntry> entries;
    for (const ZEVO::APITableRow& row : ModuleRows()) {
      if (!dispatch::ChangesAppliance(row.method)) entries.push_back(row.entry);
    }
    return entries;
  }();
  return std::find(reading.begin(), reading.end(), entry) != reading.end();
}

}  // namespace

void CallOrThrow(ZEVO::APIEntry entry, const Json::Value& params, Json::Value* data) {
  // Held until the function returns, so the look spans the entry's whole run; for an entry that
  // may change the appliance it stays null.
  const std::unique_ptr<platform::CallLook> look =
      OnlyReads(entry) ? platform::StartCallLook() : nullptr;
  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  entry(&request, &response);
  if (response.AnswerCount() != 1 || !response.Succeeded()) {
    throw std::runtime_error("the call failed with code " + std::to_string(response.ErrorCode()) +
                             "; last log line: " + LastLogLine());
  }
  if (data != nullptr) *data = response.Data();
}

}  // namespace zevo::bench
