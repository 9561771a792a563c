#include "calllog/held_lines.h"

#include <syslog.h>

namespace zevo::calllog {
namespace {

// Lines one hold keeps at most: a module that writes more has them cut.
constexpr size_t kMaxHeldLines = 64;

thread_local std::vector<std::pair<int, std::string>>* tHeld = nullptr;

}  // namespace

HeldLines::HeldLines() { tHeld = &lines_; }

HeldLines::~HeldLines() {
  if (holding_) tHeld = nullptr;
}

void HeldLines::Release() {
  if (!holding_) return;
  holding_ = false;
  tHeld = nullptr;
  // The executable's syslog (the tap), which now passes them on.
  for (const auto& [priority, text] : lines_) syslog(priority, "%s", text.c_str());
  lines_.clear();
}

bool Hold(int priority, const std::string& text) {
  if (tHeld == nullptr) return false;
  if (tHeld->size() < kMaxHeldLines) tHeld->emplace_back(priority, text);
  return true;
}

}  // namespace zevo::calllog
