// The recovery of an action a killed call left (see service_recovery.h).
#include "syslib/services/service_recovery.h"

namespace zevo::syslib {
namespace {

bool SetsEndState(std::optional<ServiceAction> next) {
  return next == ServiceAction::kStart || next == ServiceAction::kStop ||
         next == ServiceAction::kRestart;
}

bool PausesOrResumes(std::optional<ServiceAction> next) {
  return next == ServiceAction::kPause || next == ServiceAction::kResume;
}

struct PendingRule {
  const char* pending;
  Recovery finish;  // what finishes it when the next action does not cover it
};

constexpr PendingRule kPendingRules[] = {
    {"start", Recovery::kStart},   {"restart", Recovery::kStart}, {"stop", Recovery::kStop},
    {"reload", Recovery::kReload}, {"pause", Recovery::kResume},  {"resume", Recovery::kResume},
    {nullptr, Recovery::kNone},
};

}  // namespace

Recovery PlanRecovery(const std::string& pending, bool ownerAlive,
                      std::optional<ServiceAction> next) {
  const PendingRule* rule = kPendingRules;
  while (rule->pending != nullptr && pending != rule->pending) ++rule;
  if (rule->pending == nullptr) return Recovery::kDrop;
  if (rule->finish == Recovery::kResume) {
    // A live caller's pause holds until that caller resumes (its clean_cache
    // runs); actions only ever leave the lock with a pause's record.
    if (ownerAlive && pending == "pause") return Recovery::kNone;
    return PausesOrResumes(next) ? Recovery::kDrop : Recovery::kResume;
  }
  if (SetsEndState(next)) return Recovery::kDrop;
  if (rule->finish == Recovery::kReload && next == ServiceAction::kReload) return Recovery::kDrop;
  return rule->finish;
}

}  // namespace zevo::syslib
