// The server's own system-log lines: logins and every call that may change
// the system. They name the user and the client's address, never a password, a session id or a
// call's parameters.
#pragma once

#include <string>

namespace zevo::server {

// "login of USER from ADDRESS: OUTCOME" (accepted, refused and why, throttled).
void LogLogin(const std::string& user, const std::string& address, const std::string& outcome);

// "call by USER from ADDRESS: API VERSION METHOD: OUTCOME" (success, error
// CODE, module fault).
void LogCall(const std::string& user, const std::string& address, const std::string& api,
             int version, const std::string& method, const std::string& outcome);

// "session of USER from ADDRESS ended: WHY".
void LogSessionEnd(const std::string& user, const std::string& address, const std::string& why);

// A line about the server itself (start, stop, a failure to answer).
void LogServer(const std::string& text);

// Whether a call of `method` is logged: every method but the ones that only read.
bool IsLoggedMethod(const std::string& method);

}  // namespace zevo::server
