// The accounts that the tests' server knows.
#pragma once

#include <chrono>

#include "server/login/pam_login.h"

namespace zevo::test {

struct TestAccount {
  const char* user;
  const char* password;
  server::LoginResult result;
};

constexpr TestAccount kTestAccounts[] = {
    {"admin", "admin-password", server::LoginResult::kAccepted},
    {"backup", "backup-password", server::LoginResult::kAccepted},
    {"operator", "operator-password", server::LoginResult::kNotAdministrator},
};

// Every name that begins so is refused after kSlowRefusal.
constexpr char kSlowUserPrefix[] = "slow";
// Long enough that a get made meanwhile ends first even on a loaded machine.
constexpr std::chrono::milliseconds kSlowRefusal{8000};

}  // namespace zevo::test
