// The login check through PAM with its conversation relayed: the first
// hidden prompt gets the password, and every further prompt (a one-time
// code) is handed to the caller, who answers it with Answer. The PAM
// transaction runs on a thread of its own that waits in the conversation
// for the answer, for at most kAnswerTime; then the login fails.
#pragma once

#include <security/pam_appl.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/login/login_dialog.h"

namespace zevo::server {

class PamDialog : public LoginDialog {
 public:
  static constexpr std::chrono::seconds kAnswerTime{120};

  // Starts the check of `user`'s login from `address`; `*first` is its
  // first step (a prompt, or the outcome). Never logs an answer.
  static std::unique_ptr<LoginDialog> Start(const std::string& user, const std::string& password,
                                            const std::string& address, LoginStep* first);

  ~PamDialog() override;
  LoginStep Answer(const std::string& answer) override;

  PamDialog(const PamDialog&) = delete;
  PamDialog& operator=(const PamDialog&) = delete;

 private:
  PamDialog(std::string user, std::string password, std::string address);

  void Run();                 // the PAM transaction, on thread_
  LoginStep WaitForStep();    // until PAM asks or ends; mutex_ not held
  // One prompt relayed: waits for its answer; nullopt when none came.
  std::optional<std::string> Relay(const std::string& prompt, bool echo);
  static int Converse(int count, const struct pam_message** messages,
                      struct pam_response** responses, void* appdata);

  const std::string user_;
  std::string password_;  // wiped once PAM has it
  const std::string address_;
  bool passwordGiven_ = false;  // PAM's thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  bool asking_ = false;     // PAM waits for answer_
  bool done_ = false;       // the transaction ended: step_.result holds
  bool abandoned_ = false;  // nobody will answer
  std::optional<std::string> answer_;
  LoginStep step_;
  std::thread thread_;
};

}  // namespace zevo::server
