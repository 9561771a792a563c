// The login check: PAM for the password and the account's state, then the
// administrators' group. Each call has a PAM handle of its own, so calls on
// several threads never share PAM state.
#include "server/login/pam_login.h"

#include <security/pam_appl.h>

#include <atomic>
#include <thread>

#include "server/login/admin_group.h"
#include "server/login/pam_conversation.h"

namespace zevo::server {
namespace {

constexpr char kPamService[] = "zevo-admin";
// No empty password ever passes, whatever the service's file says.
constexpr int kPamFlags = PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK;

std::atomic<long long> gRejectionTimeMs{kDefaultRejectionTime.count()};

// A name PAM can take as it is: NUL would cut it short, an empty one would
// make PAM prompt for a name.
bool UsableText(const std::string& text) {
  return !text.empty() && text.find('\0') == std::string::npos;
}

// True when PAM accepts the password and the account may log in now.
bool PamAccepts(const std::string& user, const std::string& password, const std::string& address,
                LoginConversation* conversation) {
  conversation->password = &password;
  const pam_conv conv = {AnswerPasswordPrompt, conversation};
  pam_handle_t* handle = nullptr;
  int status = pam_start(kPamService, user.c_str(), &conv, &handle);
  if (status != PAM_SUCCESS) return false;
  // Modules that log or decide by the client (pam_unix's failure lines,
  // pam_access) see its address.
  if (!address.empty()) status = pam_set_item(handle, PAM_RHOST, address.c_str());
  // Libpam would sleep inside pam_authenticate for a randomised time, and
  // only after some failures; CheckLogin gives every rejection one fixed time.
  if (status == PAM_SUCCESS) {
    status = pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&SkipFailDelay));
  }
  if (status == PAM_SUCCESS) status = pam_authenticate(handle, kPamFlags);
  // An expired account or one whose password must change first is refused:
  // there is no way to change it through this login.
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, kPamFlags);
  (void)pam_end(handle, status);  // wipes the password PAM kept
  return status == PAM_SUCCESS;
}

}  // namespace

void SetRejectionTime(std::chrono::milliseconds time) { gRejectionTimeMs = time.count(); }

LoginResult CheckLoginNow(const std::string& user, const std::string& password,
                          const std::string& address) {
  LoginConversation conversation;
  if (UsableText(user) && UsableText(password) &&
      PamAccepts(user, password, address, &conversation)) {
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
