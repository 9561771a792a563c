// The system-log lines a thread writes while a HeldLines lives there are
// held back, to be sent on (Release) or left out: the login holds PAM's
// own lines for a refused login, which it sums instead when a crowd sends
// them (server/login/refusal_summary.h). The syslog tap asks Hold for
// every line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zevo::calllog {

class HeldLines {
 public:
  HeldLines();
  // The lines not released are left out.
  ~HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

  // Sends the lines held so far to the system log, and holds no more.
  void Release();

 private:
  std::vector<std::pair<int, std::string>> lines_;  // priority, text
  bool holding_ = true;
};

// Keeps `text` when a HeldLines lives on this thread: true when it did,
// and the line then goes nowhere else.
bool Hold(int priority, const std::string& text);

}  // namespace zevo::calllog
