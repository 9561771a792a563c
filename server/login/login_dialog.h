// A login whose PAM stack asks more than the password (a one-time code):
// the conversation is held open between the client's requests, each answer
// relayed to the prompt PAM is waiting on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/login/pam_login.h"

namespace zevo::server {

// Where a login's conversation stands after its latest answer.
struct LoginStep {
  bool asking = false;  // true: PAM waits for an answer to `prompt`
  std::string prompt;   // as PAM wrote it
  bool echo = false;    // the answer may be shown as it is typed
  std::vector<std::string> messages;  // PAM's informational texts since the last prompt
  LoginResult result = LoginResult::kRejected;  // when not asking: the outcome
};

class LoginDialog {
 public:
  virtual ~LoginDialog() = default;  // abandons a conversation still asking
  // Gives the answer to the prompt of the latest step; returns the next step.
  virtual LoginStep Answer(const std::string& answer) = 0;
};

// Begins a login's check from `address` with its password; `*first` is its
// first step. PamDialog::Start in the real server.
using DialogStart = std::function<std::unique_ptr<LoginDialog>(
    const std::string& user, const std::string& password, const std::string& address,
    LoginStep* first)>;

}  // namespace zevo::server
