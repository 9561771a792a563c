#include "server/login/decoy_prompts.h"

#include <fstream>
#include <sstream>

#include "base/server_log.h"
#include "server/login/pam_stack_file.h"
#include "server/login/secret_file.h"

namespace zevo::server {
namespace {

// For a module that asks more in words unknown here, until its own prompt
// was seen once.
const PromptShape kNeutralPrompt{"One-time code: ", false, ""};

}  // namespace

void DecoyPrompts::Load() {
  if (statePath_.empty()) return;
  std::ifstream file(statePath_);
  if (!file) return;
  std::ostringstream text;
  text << file.rdbuf();
  std::optional<PromptShape> shape = ParseShape(text.str());
  if (!shape) {
    base::LogServer("ignored " + statePath_ + ": not a learned login prompt");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  learned_ = std::move(shape);
}

void DecoyPrompts::Saw(const std::string& user, const LoginStep& step) {
  const PromptShape shape =
      ShapeOf(step.prompt, step.echo, user, ReadPamStackPrompts(pamPath_).module);
  std::lock_guard<std::mutex> lock(mutex_);
  if (learned_ == shape) return;
  learned_ = shape;
  if (statePath_.empty() || !ShapeKeepable(shape)) return;
  std::string error;
  if (!WriteSecretFile(statePath_, ShapeText(shape), &error)) {
    base::LogServer("cannot keep the login's prompt: " + error);
  }
}

std::optional<LoginStep> DecoyPrompts::For(const std::string& user) {
  const PamStackPrompts stack = ReadPamStackPrompts(pamPath_);
  if (!stack.asksMore) return std::nullopt;
  PromptShape shape = stack.shape.value_or(kNeutralPrompt);
  {
    // What PAM itself asked wins, as long as the file still names the
    // module that asked it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (learned_ && learned_->module == stack.module) shape = *learned_;
  }
  LoginStep step;
  step.asking = true;
  step.prompt = PromptFor(shape, user);
  step.echo = shape.echo;
  return step;
}

}  // namespace zevo::server
