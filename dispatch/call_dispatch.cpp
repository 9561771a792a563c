/*
 * Runs one API call against a module's row and turns what the module did into a CallResult.
 * DispatchCall finds the row and hands it to CallRow, which calls the entry function and checks
 * that it answered exactly once. The outcome governs the rest of the result: `reply` is filled
 * only for kAnswered, `reason` only otherwise.
 */
#include "dispatch/call_dispatch.h"

#include <exception>
#include <memory>

#include "dispatch/module_table.h"
#include "platform/call_look.h"

namespace zevo::dispatch {
namespace {

// The methods that change the appliance; every other one only reads.
// The shared folders' remove changes the appliance as a set does.
constexpr const char* kChangingMethods[] = {"set", "clean_cache", "remove"};

}  // namespace

bool CallResult::Succeeded() const {
  return outcome == CallOutcome::kAnswered && reply["success"] == true;
}

int CallResult::ErrorCode() const {
  // A call that was never answered also gives 0, so 0 alone does not mean success.
  if (outcome != CallOutcome::kAnswered || Succeeded()) return 0;
  return reply["error"]["code"].asInt();
}

std::string CallResult::OutcomeText() const {
  if (outcome != CallOutcome::kAnswered) return "module fault: " + reason;
  return Succeeded() ? "success" : "error " + std::to_string(ErrorCode());
}

bool ChangesAppliance(const std::string& method) {
  // The match is exact, and a method not listed counts as a read, which CallRow runs under a call
  // look. A new method that changes the appliance must therefore be added to the list.
  for (const char* changing : kChangingMethods) {
    if (method == changing) return true;
  }
  return false;
}

std::string NoRowText(const std::string& api, int version, const std::string& method) {
  return "no row of the module serves " + api + " version " + std::to_string(version) +
         " method " + method;
}

CallResult DispatchCall(const std::vector<ZEVO::APITableRow>& rows, const std::string& api,
                        int version, const std::string& method, const Json::Value& params) {
  const ZEVO::APITableRow* row = FindRow(rows, api, version, method);
  if (row == nullptr) {
    CallResult result;
    result.outcome = CallOutcome::kNoRow;
    result.reason = NoRowText(api, version, method);
    return result;
  }
  return CallRow(*row, params);
}

CallResult CallRow(const ZEVO::APITableRow& row, const Json::Value& params) {
  CallResult result;
  // A call that only reads looks at each file once (call_look.h).
  const std::unique_ptr<platform::CallLook> look =
      ChangesAppliance(row.method) ? nullptr : platform::StartCallLook();
  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  // Set before the entry function runs, so that each early return below has only the reason to
  // fill in.
  result.outcome = CallOutcome::kModuleFault;
  try {
    row.entry(&request, &response);
  } catch (const std::exception& e) {
    // Module exceptions stop here and become a result; an answer given before the throw is
    // dropped.
    result.reason = std::string("the module threw an exception: ") + e.what();
    return result;
  } catch (...) {
    result.reason = "the module threw an exception";
    return result;
  }
  // Checked before the response is read: with 0 answers there is nothing to report, and with 2 no
  // single answer to trust.
  if (response.AnswerCount() != 1) {
    result.reason = "the module answered " + std::to_string(response.AnswerCount()) +
                    " times instead of once";
    return result;
  }

  result.outcome = CallOutcome::kAnswered;
  result.reply = Json::objectValue;
  result.reply["success"] = response.Succeeded();
  if (response.Succeeded()) {
    result.reply["data"] = response.Data();
  } else {
    result.reply["error"]["code"] = response.ErrorCode();
  }
  return result;
}

}  // namespace zevo::dispatch
