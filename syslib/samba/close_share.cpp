// Closing the connections to a share through Samba's own control tool.
#include <syslog.h>

#include <chrono>
#include <string>

#include "base/bounded_command.h"
#include "platform/samba_shares.h"
#include "syslib/common/last_error.h"
#include "syslib/services/service_recording.h"

namespace {

constexpr char kSmbcontrol[] = "/usr/bin/smbcontrol";
// smbcontrol sends one message and waits for none; the bound only keeps a
// hung tool from holding the call.
constexpr std::chrono::milliseconds kToolLimit{10000};

// smbcontrol's words when no smbd runs: then nothing is connected either.
bool NoSmbdRunning(const zevo::base::CommandResult& run) {
  return (run.output + run.errors).find("find pid") != std::string::npos;
}

std::string Reason(const zevo::base::CommandResult& run) {
  using End = zevo::base::CommandResult::End;
  switch (run.end) {
    case End::kCannotRun: return run.reason;
    case End::kTimedOut: return "it did not end within 10 s";
    case End::kKilled: return "it was killed by signal " + std::to_string(run.signal);
    case End::kExited: break;
  }
  std::string text = run.errors.empty() ? run.output : run.errors;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return "exit " + std::to_string(run.exitCode) + (text.empty() ? "" : ": " + text);
}

}  // namespace

extern "C" int ZEVOSambaCloseShare(const char* name) {
  using namespace zevo::syslib;
  if (SYSLIB_FAULT("ZEVOSambaCloseShare", name)) return -1;
  if (name == nullptr || *name == '\0') {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  // A preview keeps the close among the service actions, as the file
  // service's: its clients of that share would be disconnected.
  if (RecordShareClose("samba", name)) return 0;
  // The name is one argument of its own: no shell reads it.
  const zevo::base::CommandResult run =
      zevo::base::RunBounded({kSmbcontrol, "smbd", "close-share", name}, kToolLimit);
  if (run.end == zevo::base::CommandResult::End::kExited &&
      (run.exitCode == 0 || NoSmbdRunning(run))) {
    return 0;
  }
  SYSLIB_ERROR(kErrService);
  const std::string reason = Reason(run);
  RecordErrorReason(reason);
  syslog(LOG_ERR, "syslib: smbcontrol smbd close-share %s failed: %s", name, reason.c_str());
  return -1;
}
