// The system-log lines a thread writes while a HeldLines lives there are
// held back, to be sent on (Release) or left out: the login holds PAM's
// own lines for a refused login, which it sums instead when a crowd sends
// them (server/login/refusal_summary.h). A thread that works for the one
// holding (PAM's transaction runs on one of its own) joins its hold with
// ShareHold and JoinedHold. The syslog tap asks Hold for every line.
#pragma once

#include <memory>
#include <string>

namespace zevo::calllog {

struct HoldState;
// A hold as another thread may join it; empty when none.
using SharedHold = std::shared_ptr<HoldState>;

class HeldLines {
 public:
  HeldLines();
  // The lines not released are left out; lines written after it (by a
  // thread that joined) go to the system log as ever.
  ~HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

  // Sends the lines held so far to the system log, and holds no more.
  void Release();

 private:
  SharedHold state_;
  SharedHold outer_;  // this thread's hold before this one
};

// The hold of this thread, for a thread that works for it.
SharedHold ShareHold();

// While it lives, this thread's lines go to `hold` (none: as ever).
class JoinedHold {
 public:
  explicit JoinedHold(SharedHold hold);
  ~JoinedHold();
  JoinedHold(const JoinedHold&) = delete;
  JoinedHold& operator=(const JoinedHold&) = delete;

 private:
  SharedHold outer_;
};

// Keeps `text` when this thread's hold is open: true when it did, and the
// line then goes nowhere else.
bool Hold(int priority, const std::string& text);

}  // namespace zevo::calllog
