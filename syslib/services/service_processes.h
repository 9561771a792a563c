// Finding the processes of a service in /proc.
//
// A service's processes carry the environment entry ZEVO_SERVICE=<tag>,
// which their descendants inherit. Because some daemons overwrite the memory
// behind /proc/PID/environ to set their process title, the service also
// counts the main process it recorded at start (pid and start time) and
// every descendant of a member, so retitled daemons and their children are
// still found.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zevo::syslib {

// A process told apart from later ones that reuse its pid.
struct ProcessId {
  pid_t pid = 0;
  unsigned long long startTime = 0;  // clock ticks after boot, from /proc/PID/stat
};

struct ProcessStat {
  ProcessId id;
  pid_t parent = 0;
  char state = '?';  // 'R', 'S', 'T', 'Z', ...
};

// Reads /proc/PID/stat; false when there is no such process.
bool ReadProcessStat(pid_t pid, ProcessStat* stat);

// True for a process that exists and is neither a zombie nor dead.
bool IsLiveState(char state);

// The live members of a service: processes whose environment holds exactly
// `tagEntry` ("ZEVO_SERVICE=..."), the process `main` when it is alive and
// the same one (pid 0: none), and every live descendant of these. Never the
// calling process or pid 1.
std::vector<ProcessStat> FindServiceMembers(const std::string& tagEntry, const ProcessId& main);

// The same members, found without reading every process: from `known`
// (members found earlier; each counts only while it is the same live
// process and still tagged) and `main`, and the descendants of these through
// /proc/PID/task/TID/children. What it cannot see is a tagged process
// whose every member ancestor ended before it was recorded (a daemon that
// detached since), so callers confirm an empty answer with
// FindServiceMembers. False when the kernel keeps no children lists.
bool FindServiceMembersFrom(const std::string& tagEntry, const ProcessId& main,
                            const std::vector<ProcessId>& known, std::vector<ProcessStat>* found);

// How many times FindServiceMembers has read every process; for tests.
unsigned long ProcessScanCount();

// Parses a pid file's text: a decimal pid above 1, optionally followed by
// blanks or a line break.
bool ParsePid(const std::string& text, pid_t* pid);

// "PID STARTTIME\n" and back, for the record of a service's main process.
std::string FormatProcessId(const ProcessId& id);
bool ParseProcessId(const std::string& text, ProcessId* id);
// One such line per process, for the record of a service's members.
std::string FormatProcessIds(const std::vector<ProcessStat>& processes);
bool ParseProcessIds(const std::string& text, std::vector<ProcessId>* ids);

}  // namespace zevo::syslib
