// The login check: PAM for the password and the account's state, then the
// administrators' group. Each call has a PAM handle of its own, so calls on
// several threads never share PAM state.
#include "server/login/pam_login.h"

#include <security/pam_appl.h>

#include <atomic>
#include <thread>

#include "server/login/admin_group.h"
#include "server/login/pam_conversation.h"
#include "server/login/pam_transaction.h"

namespace zevo::server {
namespace {

std::atomic<long long> gRejectionTimeMs{kDefaultRejectionTime.count()};

}  // namespace

void SetRejectionTime(std::chrono::milliseconds time) { gRejectionTimeMs = time.count(); }

LoginResult CheckLoginNow(const std::string& user, const std::string& password,
                          const std::string& address) {
  LoginConversation conversation;
  conversation.password = &password;
  const pam_conv conv = {AnswerPasswordPrompt, &conversation};
  if (UsableText(user) && UsableText(password) && PamAccepts(user, address, conv)) {
    return IsAdministrator(user) ? LoginResult::kAccepted : LoginResult::kNotAdministrator;
  }
  return LoginResult::kRejected;
}

LoginResult CheckLogin(const std::string& user, const std::string& password,
                       const std::string& address) {
  const auto start = std::chrono::steady_clock::now();
  const LoginResult result = CheckLoginNow(user, password, address);
  // A non-administrator's right password waits as a wrong one does: its
  // quick answer would confirm the password.
  if (result != LoginResult::kAccepted) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(gRejectionTimeMs.load()));
  }
  return result;
}

}  // namespace zevo::server
