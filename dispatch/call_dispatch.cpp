#include "dispatch/call_dispatch.h"

#include <exception>

#include "dispatch/module_table.h"
#include "dispatch/reply_line.h"

namespace zevo::host {

CallResult DispatchCall(const std::vector<ZEVO::APITableRow>& rows, const std::string& api,
                        int version, const std::string& method, const Json::Value& params) {
  CallResult result;
  const ZEVO::APITableRow* row = FindRow(rows, api, version, method);
  if (row == nullptr) {
    result.outcome = CallOutcome::kNoRow;
    result.reason = "no row of the module serves " + api + " version " +
                    std::to_string(version) + " method " + method;
    return result;
  }

  ZEVO::APIRequest request(params);
  ZEVO::APIResponse response;
  result.outcome = CallOutcome::kModuleFault;
  try {
    row->entry(&request, &response);
  } catch (const std::exception& e) {
    result.reason = std::string("the module threw an exception: ") + e.what();
    return result;
  } catch (...) {
    result.reason = "the module threw an exception";
    return result;
  }
  if (response.AnswerCount() != 1) {
    result.reason = "the module answered " + std::to_string(response.AnswerCount()) +
                    " times instead of once";
    return result;
  }

  result.outcome = CallOutcome::kAnswered;
  result.succeeded = response.Succeeded();
  if (result.succeeded) {
    result.line = SuccessLine(response.Data());
  } else {
    result.errorCode = response.ErrorCode();
    result.line = ErrorLine(result.errorCode);
  }
  return result;
}

}  // namespace zevo::host
