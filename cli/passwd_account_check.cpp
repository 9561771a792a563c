/*
 * Answers whether an account could sign in to the administration page, giving the reason as text
 * and an empty string for no objection. The fullest check tests the name, then existence, then uid
 * range and group, and the first failure ends it.
 */
#include "cli/passwd_account_check.h"

#include <sys/types.h>

#include "platform/shadow_entry.h"
#include "platform/zevo_system_library.h"
#include "server/login/admin_group.h"

namespace zevo::cli {

std::string LoginRefusal(const std::string& user) {
  uid_t uid = 0;
  if (!server::AccountUid(user, &uid)) return "cannot read the account " + user;
  // Both limits are admitted: 1000 and 59999 pass, 999 and 60000 are refused, as is root's 0.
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

bool AccountExists(const std::string& user) {
  ZEVOUSER* record = nullptr;
  const bool found = ZEVOUserGet(user.c_str(), &record) >= 0;
  ZEVOUserFree(record);
  return found;
}

// LoginRefusal takes the account's existence for granted, so it comes last.
std::string LoginSecretRefusal(const std::string& user) {
  if (!platform::ValidAccountName(user)) return "not an account name: " + user;
  if (!AccountExists(user)) return "no account " + user;
  return LoginRefusal(user);
}

}  // namespace zevo::cli
