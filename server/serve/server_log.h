// The server's own system-log lines: logins and every call that may change
// the system. They name the user, never a password, a session id or a
// call's parameters.
#pragma once

#include <string>

#include "dispatch/call_dispatch.h"

namespace zevo::server {

// "login of USER: OUTCOME" (accepted, refused, not an administrator, throttled).
void LogLogin(const std::string& user, const std::string& outcome);

// "call by USER: API VERSION METHOD: OUTCOME", the outcome of `result`:
// success, error CODE, or module fault: REASON. The server logs the calls
// that change the appliance (host::ChangesAppliance).
void LogCall(const std::string& user, const std::string& api, int version,
             const std::string& method, const host::CallResult& result);

// A line about the server itself (start, stop, a failure to answer).
void LogServer(const std::string& text);

}  // namespace zevo::server
