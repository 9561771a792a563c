/*
 * Keeps a per-thread chain of holds: the thread-local pointer names the innermost one, and each
 * guard object saves the one before and puts it back when it ends. Threads that join share the
 * same state, so a mutex covers its flag and its lines.
 */
#include "calllog/held_lines.h"

#include <syslog.h>

#include <mutex>
#include <utility>
#include <vector>

namespace zevo::calllog {

struct HoldState {
  std::mutex mutex;
  bool open = true;
  std::vector<std::pair<int, std::string>> lines;  // priority, text
};

namespace {

// Lines one hold keeps at most: a module that writes more has them cut.
constexpr size_t kMaxHeldLines = 64;

thread_local SharedHold tHold;

}  // namespace

HeldLines::HeldLines() : state_(std::make_shared<HoldState>()), outer_(std::move(tHold)) {
  tHold = state_;
}

HeldLines::~HeldLines() {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = false;
    state_->lines.clear();
  }
  tHold = std::move(outer_);
}

// The lines are swapped out and sent after unlocking, because syslog comes back through Hold on
// this thread and would lock the same mutex again.
void HeldLines::Release() {
  std::vector<std::pair<int, std::string>> lines;
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->open) return;
    state_->open = false;
    lines.swap(state_->lines);
  }
  // The executable's syslog (the tap), which passes them on now.
  for (const auto& [priority, text] : lines) syslog(priority, "%s", text.c_str());
}

SharedHold ShareHold() { return tHold; }

JoinedHold::JoinedHold(SharedHold hold) : outer_(std::move(tHold)) { tHold = std::move(hold); }

JoinedHold::~JoinedHold() { tHold = std::move(outer_); }

bool Hold(int priority, const std::string& text) {
  HoldState* const state = tHold.get();
  if (state == nullptr) return false;
  const std::lock_guard<std::mutex> lock(state->mutex);
  if (!state->open) return false;
  // From the 65th line on, text is dropped yet still reported as held.
  if (state->lines.size() < kMaxHeldLines) state->lines.emplace_back(priority, text);
  return true;
}

}  // namespace zevo::calllog
