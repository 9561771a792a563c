#include "server/login/pam_transaction.h"

#include "server/login/pam_conversation.h"

namespace zevo::server {
namespace {

constexpr char kPamService[] = "zevo-admin";
// No empty password ever passes, whatever the service's file says.
constexpr int kPamFlags = PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK;

}  // namespace

bool UsableText(const std::string& text) {
  return !text.empty() && text.find('\0') == std::string::npos;
}

bool PamAccepts(const std::string& user, const std::string& address, const pam_conv& conversation) {
  pam_handle_t* handle = nullptr;
  int status = pam_start(kPamService, user.c_str(), &conversation, &handle);
  if (status != PAM_SUCCESS) return false;
  // Modules that log or decide by the client (pam_unix's failure lines,
  // pam_access) see its address.
  if (!address.empty()) status = pam_set_item(handle, PAM_RHOST, address.c_str());
  // Libpam would sleep inside pam_authenticate for a randomised time, and
  // only after some failures; the login flow gives every rejection one fixed time.
  if (status == PAM_SUCCESS) {
    status = pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&SkipFailDelay));
  }
  if (status == PAM_SUCCESS) status = pam_authenticate(handle, kPamFlags);
  // An expired account or one whose password must change first is refused:
  // there is no way to change it through this login.
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, kPamFlags);
  (void)pam_end(handle, status);  // wipes the answers PAM kept
  return status == PAM_SUCCESS;
}

}  // namespace zevo::server
