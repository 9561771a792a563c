// The prompt a login refused at its first step is asked in place of its
// refusal, when the PAM stack may ask more than the password: pam_oath asks
// only names that have a secret, so a refusal at once would tell which
// names exist and have one. The prompt is the one PAM last asked first
// after a password, with the other name in it; it is kept across restarts
// in a state file. Before any was seen, the server's PAM file tells the
// words of the module it names (or a neutral prompt, for a module whose
// words are unknown here).
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "server/login/login_dialog.h"
#include "server/login/prompt_shape.h"

namespace zevo::server {

constexpr char kLearnedPromptFile[] = "/var/lib/zevo/login-prompt";

class DecoyPrompts {
 public:
  // `statePath` keeps the learned prompt ("": kept in memory only);
  // `pamPath` is the login's PAM file, read at every use (PAM reads it at
  // every login too).
  DecoyPrompts(std::string statePath, std::string pamPath)
      : statePath_(std::move(statePath)), pamPath_(std::move(pamPath)) {}

  // Takes the prompt an earlier run kept; none when the file is missing or
  // is not one.
  void Load();

  // The first prompt after the password that PAM asked of `user`: learned,
  // and written to the state file when it changed (a failure is logged).
  void Saw(const std::string& user, const LoginStep& step);

  // The prompt a refused first step of `user` is asked; nullopt when the
  // PAM file asks nothing beyond the password, so that nobody is asked more.
  std::optional<LoginStep> For(const std::string& user);

 private:
  const std::string statePath_;
  const std::string pamPath_;
  std::mutex mutex_;
  std::optional<PromptShape> learned_;
};

}  // namespace zevo::server
