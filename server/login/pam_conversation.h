// The PAM conversation of a login check: it answers the one password prompt
// with the password it was given and nothing else.
#pragma once

#include <security/pam_appl.h>

#include <string>

namespace zevo::server {

struct LoginConversation {
  const std::string* password = nullptr;  // the caller's; never copied but into PAM's answer
  bool answered = false;                  // the password prompt has had its answer
};

// The conversation function for pam_start: appdata_ptr is a LoginConversation.
// Any prompt other than the first hidden one (a user name, a second secret)
// ends the conversation with PAM_CONV_ERR, so the login fails.
int AnswerPasswordPrompt(int count, const struct pam_message** messages,
                         struct pam_response** responses, void* appdata);

// Frees the answers of a conversation that ends in an error, each wiped first.
void FreeResponses(pam_response* responses, int count);

// For PAM_FAIL_DELAY: returns at once instead of the sleep libpam would
// take after some failures; the login check times every rejection itself.
void SkipFailDelay(int status, unsigned delayUs, void* appdata);

}  // namespace zevo::server
