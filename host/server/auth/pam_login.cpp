// Placeholder until the PAM check lands: nobody can log in.
#include "pam_login.h"

namespace zevo::server {

LoginResult CheckLogin(const std::string& /*user*/, const std::string& /*password*/) {
  return LoginResult::kRejected;
}

}  // namespace zevo::server
