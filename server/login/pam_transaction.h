// One PAM transaction of the login service, with a conversation of the
// caller's: authentication and then the account's state.
#pragma once

#include <security/pam_appl.h>

#include <string>

namespace zevo::server {

// True when PAM accepts the user's answers and the account may log in now.
// `address` goes to PAM as PAM_RHOST ("" for none). Never logs an answer.
bool PamAccepts(const std::string& user, const std::string& address, const pam_conv& conversation);

// A name PAM can take as it is: NUL would cut it short, an empty one would
// make PAM prompt for a name.
bool UsableText(const std::string& text);

}  // namespace zevo::server
