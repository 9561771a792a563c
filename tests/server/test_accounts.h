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

// Every name that begins so is refused once the file that the server's
// environment names in kSlowLoginGate exists (at most kSlowRefusal later):
// a test holds slow logins in their check for as long as it needs.
constexpr char kSlowUserPrefix[] = "slow";
constexpr char kSlowLoginGate[] = "ZEVO_TEST_SLOW_LOGIN_GATE";
constexpr std::chrono::milliseconds kSlowRefusal{60000};

// How long the tests' server takes for every checked refusal, unless a test
// gives --login-refusal-ms itself (the real server: 2 s).
constexpr std::chrono::milliseconds kTestRefusal{300};

}  // namespace zevo::test
