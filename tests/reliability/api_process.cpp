/*
 * Builds the command line for a zevo-api call in one place, then either runs it for its result or
 * starts it and hands back the pid.
 */
#include "tests/reliability/api_process.h"

#ifndef ZEVO_API_PROGRAM
#error "ZEVO_API_PROGRAM must name zevo-api"
#endif

namespace zevo::reliability {
namespace {

test::Command ApiCall(const std::string& root, int version, const std::string& method,
                      const std::string& params) {
  test::Command command;
  command.argv = {ZEVO_API_PROGRAM, "--root", root, "call", "ZEVO.Core.FileServ.SMB",
                  std::to_string(version), method};
  // Empty params add no argument at all, not an empty one: the command has seven words instead of
  // eight.
  if (!params.empty()) command.argv.push_back(params);
  return command;
}

}  // namespace

ApiResult RunApiCall(const std::string& root, int version, const std::string& method,
                     const std::string& params) {
  return test::RunProcess(ApiCall(root, version, method, params));
}

pid_t StartApiCall(const std::string& root, int version, const std::string& method,
                   const std::string& params) {
  test::Command command = ApiCall(root, version, method, params);
  // The caller gets only a pid, nothing to read output from.
  command.out = test::Sink::Discard();
  command.err = test::Sink::Discard();
  return test::StartProcess(command);
}

}  // namespace zevo::reliability
