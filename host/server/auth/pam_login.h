// Checking an administrator's login: the password through PAM (service
// "zevo-admin", the appliance's own local accounts) and membership of the
// group "administrators" in the account database.
#pragma once

#include <string>

namespace zevo::server {

enum class LoginResult {
  kAccepted,          // right password, member of "administrators"
  kRejected,          // no such user or wrong password: callers never tell which
  kNotAdministrator,  // right password, not a member of "administrators"
};

// Safe to call from several threads at once. Never logs the password.
LoginResult CheckLogin(const std::string& user, const std::string& password);

}  // namespace zevo::server
