#include "cli/passwd_account_check.h"

#include <sys/types.h>

#include "server/login/admin_group.h"

namespace zevo::cli {

std::string LoginRefusal(const std::string& user) {
  uid_t uid = 0;
  if (!server::AccountUid(user, &uid)) return "cannot read the account " + user;
  if (uid < kLowestLoginUid || uid > kHighestLoginUid) {
    return user + " (uid " + std::to_string(uid) +
           ") can never sign in to the administration page: it admits only ordinary "
           "accounts, uid " + std::to_string(kLowestLoginUid) + " to " +
           std::to_string(kHighestLoginUid) + ", never root nor a system account";
  }
  if (!server::IsAdministrator(user)) {
    return user + " is not in the group " + std::string(server::kAdministratorsGroup) +
           ", so the administration page would refuse its login; add it to the group first";
  }
  return "";
}

}  // namespace zevo::cli
