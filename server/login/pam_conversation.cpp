/*
 * Answers PAM's messages for one login from a LoginConversation the caller owns, which must
 * outlive the transaction. The reply array and its strings come from calloc and strdup because
 * libpam takes them over on success and frees them; each later error path hands the array to
 * FreeResponses.
 */
#include "server/login/pam_conversation.h"

#include <cstdlib>
#include <cstring>

namespace zevo::server {

void FreeResponses(pam_response* responses, int count) {
  for (int i = 0; i < count; ++i) {
    char* text = responses[i].resp;
    if (text == nullptr) continue;
    // A plain memset just before free could be optimised away; explicit_bzero is not.
    explicit_bzero(text, std::strlen(text));
    std::free(text);
  }
  std::free(responses);
}

int AnswerPasswordPrompt(int count, const pam_message** messages, pam_response** responses,
                         void* appdata) {
  auto* conversation = static_cast<LoginConversation*>(appdata);
  *responses = nullptr;
  if (count <= 0 || count > PAM_MAX_NUM_MSG || conversation == nullptr) return PAM_CONV_ERR;
  // Zeroed slots let FreeResponses walk all `count` entries after an early error: those not yet
  // filled hold null.
  auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        // The flag lives in the conversation, so a second hidden prompt is refused even when it
        // comes in a later call.
        if (conversation->answered || conversation->password == nullptr) {
          FreeResponses(answers, count);
          return PAM_CONV_ERR;
        }
        answers[i].resp = strdup(conversation->password->c_str());
        if (answers[i].resp == nullptr) {
          FreeResponses(answers, count);
          return PAM_BUF_ERR;
        }
        conversation->answered = true;
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO:
        break;  // nobody to show it to; an empty answer is the rule
      default:  // a visible prompt (a user name) or a binary one
        FreeResponses(answers, count);
        return PAM_CONV_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

void SkipFailDelay(int /*status*/, unsigned /*delayUs*/, void* /*appdata*/) {}

}  // namespace zevo::server
