// Checking an administrator's login: the password through PAM (service
// "zevo-admin", the appliance's own local accounts) and membership of the
// group "administrators" in the account database.
#pragma once

#include <chrono>
#include <string>

namespace zevo::server {

enum class LoginResult {
  kAccepted,          // right password, member of "administrators"
  kRejected,          // no such user or wrong password: callers never tell which
  kNotAdministrator,  // right password, not a member of "administrators": callers
                      // answer it as kRejected, so a guesser never learns it was right
  kPrompted,          // PAM asks more (a one-time code): the login goes on at the next answer
};

// Safe to call from several threads at once. Never logs the password.
// `address` is the client's, handed to PAM as PAM_RHOST ("" for none).
// A login that is not accepted (rejected or not an administrator) returns
// no sooner than the rejection time after the call began, however early PAM
// gave up and whatever fail delay its modules ask for, so that an unknown
// name, a wrong password and a non-administrator's right one take the same time.
LoginResult CheckLogin(const std::string& user, const std::string& password,
                       const std::string& address);

// The same check without the wait: its caller holds the refusal back
// itself (the server's login flow, which gives the check's slot back
// first). Safe from several threads; never logs the password.
LoginResult CheckLoginNow(const std::string& user, const std::string& password,
                          const std::string& address);

// The rejection time: 2 s by default, pam_unix's own fail delay. Tests may
// shorten it; call it before logins start.
constexpr std::chrono::milliseconds kDefaultRejectionTime{2000};
void SetRejectionTime(std::chrono::milliseconds time);

}  // namespace zevo::server
