/*
 * Runs a PAM transaction on a worker thread and hands its prompts to the caller's thread one at a
 * time. Start launches Run, PAM calls back into Converse, and Relay publishes a further prompt in
 * step_, then sleeps until Answer fills answer_ or the dialog is abandoned. Both threads share
 * step_, answer_ and the state flags under mutex_ and wake each other through changed_. Once set,
 * abandoned_ is never cleared, so every later relayed prompt fails.
 */
#include "server/login/pam_dialog.h"

#include <cstdlib>
#include <cstring>

#include "server/login/admin_group.h"
#include "server/login/pam_conversation.h"
#include "server/login/pam_transaction.h"

namespace zevo::server {
namespace {

// PAM's own work between two prompts (a password hash, a code's check)
// takes well under a second; past this the login is given up.
constexpr std::chrono::seconds kPamWorkBound{60};

// Zeroes the bytes before clearing, since clear alone only resets the length and leaves the text
// in the buffer.
void Wipe(std::string* text) {
  if (!text->empty()) explicit_bzero(text->data(), text->size());
  text->clear();
}

}  // namespace

PamDialog::PamDialog(std::string user, std::string password, std::string address)
    : user_(std::move(user)), password_(std::move(password)), address_(std::move(address)) {}

std::unique_ptr<LoginDialog> PamDialog::Start(const std::string& user, const std::string& password,
                                              const std::string& address, LoginStep* first) {
  std::unique_ptr<PamDialog> dialog(new PamDialog(user, password, address));
  if (!UsableText(user) || !UsableText(password)) {
    *first = LoginStep{};
    Wipe(&dialog->password_);
    return dialog;  // no thread: nothing to ask
  }
  // The thread keeps a raw pointer to the dialog, which stays valid because the destructor joins
  // before any member goes away.
  dialog->thread_ = std::thread([raw = dialog.get()] { raw->Run(); });
  *first = dialog->WaitForStep();
  return dialog;
}

PamDialog::~PamDialog() {
  {
    // Setting the flag under the lock keeps Relay from missing it between testing its condition
    // and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
  // Joining comes before the wipes, as the thread may still read password_. It blocks until PAM
  // returns; a dialog refused by Start has no thread to join.
  if (thread_.joinable()) thread_.join();
  Wipe(&password_);
  if (answer_) Wipe(&*answer_);
}

void PamDialog::Run() {
  const pam_conv conversation = {Converse, this};
  // mutex_ must not be held here: PAM calls Converse on this same thread, and that takes the lock
  // itself.
  const bool accepted = PamAccepts(user_, address_, conversation);
  const LoginResult result = !accepted              ? LoginResult::kRejected
                             : IsAdministrator(user_) ? LoginResult::kAccepted
                                                      : LoginResult::kNotAdministrator;
  // The outcome and done_ change under one lock, so WaitForStep never sees done_ without its
  // result. Messages gathered since the last prompt stay in step_ and go out with the outcome.
  std::lock_guard<std::mutex> lock(mutex_);
  Wipe(&password_);
  step_.asking = false;
  step_.result = result;
  done_ = true;
  asking_ = false;
  changed_.notify_all();
}

LoginStep PamDialog::WaitForStep() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, kPamWorkBound, [this] { return asking_ || done_; })) {
    abandoned_ = true;  // PAM hangs: its prompt, if one comes, finds nobody
    changed_.notify_all();
    return LoginStep{};
  }
  LoginStep step = step_;
  // Messages are delivered once; the next step carries only those PAM sends from here on.
  step_.messages.clear();
  return step;
}

LoginStep PamDialog::Answer(const std::string& answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!asking_) return LoginStep{};  // over, or never asked: a refusal
    answer_ = answer;
    // Cleared here rather than left to Relay: otherwise WaitForStep could run before the PAM
    // thread wakes, find asking_ still true and return the old prompt again.
    asking_ = false;
  }
  changed_.notify_all();
  return WaitForStep();
}

std::optional<std::string> PamDialog::Relay(const std::string& prompt, bool echo) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (abandoned_) return std::nullopt;
  step_.asking = true;
  step_.prompt = prompt;
  step_.echo = echo;
  answer_.reset();
  asking_ = true;
  changed_.notify_all();
  changed_.wait_for(lock, kAnswerTime, [this] { return answer_.has_value() || abandoned_; });
  asking_ = false;
  if (!answer_) {
    abandoned_ = true;  // too late: a later Answer is refused
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(answer_);
  answer_.reset();
  return answer;
}

int PamDialog::Converse(int count, const pam_message** messages, pam_response** responses,
                        void* appdata) {
  auto* dialog = static_cast<PamDialog*>(appdata);
  *responses = nullptr;
  if (count <= 0 || count > PAM_MAX_NUM_MSG || dialog == nullptr) return PAM_CONV_ERR;
  auto* answers =
      static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const int style = messages[i]->msg_style;
    const std::string text = messages[i]->msg == nullptr ? "" : messages[i]->msg;
    if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) {
      std::lock_guard<std::mutex> lock(dialog->mutex_);
      // Kept for the next prompt or the outcome, without waking the caller, since a text alone is
      // not a step.
      dialog->step_.messages.push_back(text);
      continue;  // an empty answer is the rule
    }
    if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) {
      FreeResponses(answers, count);  // a binary prompt: no client speaks it
      return PAM_CONV_ERR;
    }
    std::optional<std::string> answer;
    // With a password and then a one-time code, the first hidden prompt takes password_ and the
    // second goes to Relay with echo off. A visible prompt that comes earlier is relayed too and
    // does not use up the password.
    if (style == PAM_PROMPT_ECHO_OFF && !dialog->passwordGiven_) {
      dialog->passwordGiven_ = true;
      std::lock_guard<std::mutex> lock(dialog->mutex_);
      answer = dialog->password_;
    } else {
      answer = dialog->Relay(text, style == PAM_PROMPT_ECHO_ON);
    }
    if (!answer) {
      FreeResponses(answers, count);
      return PAM_CONV_ERR;
    }
    answers[i].resp = strdup(answer->c_str());
    Wipe(&*answer);
    if (answers[i].resp == nullptr) {
      FreeResponses(answers, count);
      return PAM_BUF_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

}  // namespace zevo::server
