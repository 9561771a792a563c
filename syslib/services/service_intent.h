// The records of what service actions are about to do, written before they
// do it, so that an action cut off by a kill is finished or undone by the
// next one (service_recovery.h). Each holds one line, "ACTION PID
// STARTTIME": the action and the process that runs it. In the state folder:
//   NAME.intent  the action under way, written under the service's lock
//                and removed when the action ends
//   NAME.paused  a pause, written before it acts and removed by the resume
//                (or by what ends the paused processes: a stop, a restart),
//                because a caller that dies between the two (a clean_cache
//                killed halfway) leaves the daemons stopped
// Neither is ever reached through a link.
#pragma once

#include <string>

#include "syslib/services/service_processes.h"

namespace zevo::syslib {

struct ServiceIntent {
  std::string action;  // "start", "stop", "restart", "reload", "pause", "resume"
  ProcessId owner;     // the process that runs or ran it
};

// This process, as an intent's owner.
ProcessId CurrentProcess();

// True when the record's process still runs (the same process, not a later
// one with its pid).
bool OwnerIsAlive(const ProcessId& owner);

std::string FormatServiceIntent(const ServiceIntent& intent);
// False for a text that is not one well-formed line.
bool ParseServiceIntent(const std::string& text, ServiceIntent* intent);

// Reads the record; false when there is none or it cannot be read (a
// record that cannot be read is no record: the action goes on).
bool ReadServiceIntent(const std::string& path, ServiceIntent* intent);
// Replaces the record atomically; false with the last error recorded.
bool WriteServiceIntent(const std::string& path, const ServiceIntent& intent);
void RemoveServiceIntent(const std::string& path);

// Whether a record could be written at `path` now: a record's worth of
// bytes written to a file of that name and removed again, with no fsync
// (the room is what is asked, not the record). False with the last error
// and the system library's line ("syslib: cannot write PATH: REASON").
bool RoomForServiceIntent(const std::string& path);

}  // namespace zevo::syslib
