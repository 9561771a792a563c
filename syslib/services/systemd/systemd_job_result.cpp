// systemd's job results and what each means (see systemd_job_result.h).
#include "syslib/services/systemd/systemd_job_result.h"

namespace zevo::syslib {
namespace {

struct JobResultRule {
  const char* result;  // as JobRemoved gives it
  bool ok;
  const char* meaning;  // for the reason of a failure
};

// "skipped" is a success: the job did not apply (a reload of a unit that
// was already stopping, a stop of one already stopped).
constexpr JobResultRule kJobResults[] = {
    {"done", true, ""},
    {"skipped", true, ""},
    {"canceled", false, "was canceled before it finished"},
    {"timeout", false, "timed out"},
    {"failed", false, "failed"},
    {"dependency", false, "failed because a unit it depends on failed"},
    {"invalid", false, "does not apply to the unit in its state"},
    {"assert", false, "failed an assertion of the unit"},
    {"unsupported", false, "is not supported by the unit"},
    {"collected", false, "was removed before it ran"},
    {"once", false, "was refused: the unit may start only once"},
    {nullptr, false, nullptr},
};

}  // namespace

JobVerdict JudgeJobResult(const std::string& result, const std::string& unit,
                          const std::string& unitState) {
  const JobResultRule* rule = kJobResults;
  while (rule->result != nullptr && result != rule->result) ++rule;
  if (rule->result != nullptr && rule->ok) return JobVerdict{true, ""};
  std::string reason = "job of " + unit + " ";
  reason += rule->result != nullptr ? rule->meaning : "ended with the unknown result";
  reason += " (result \"" + result + "\")";
  if (!unitState.empty()) reason += ", unit " + unitState;
  return JobVerdict{false, reason};
}

}  // namespace zevo::syslib
