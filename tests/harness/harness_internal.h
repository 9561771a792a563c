// Pieces shared by the harness's own files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/support/file_text.h"

namespace zevo::test {

// True when `root` is the tree mounted in this process right now. Every
// helper that would touch an appliance path checks it first, so that a test
// whose SetUp failed never reaches the machine's own files.
bool TreeMounted(const std::string& root);

// The lines of `text` without their line feeds; no empty last line.
std::vector<std::string> SplitLines(const std::string& text);

// The system library's last error, "last error 0x0102 at file.cpp:12".
std::string LastLibraryError();

// Parsers of one line of /var/log/zevo/event.log and service.log.
bool ParseEventLine(const std::string& line, EventEntry* entry);
bool ParseServiceActionLine(const std::string& line, ServiceAction* action);

// True for a process that exists and is neither a zombie nor dead.
bool IsAlive(pid_t pid);

// Pid of the running service's main process (from the pid file its control
// file names), 0 when it does not run.
int RunningServicePid(const std::string& service);

// The services that have a control file in the mounted tree.
std::vector<std::string> TreeServices();

// Kills what is left of the tree's services after they were stopped:
// processes of this mount namespace that carry the service manager's
// ZEVO_SERVICE environment entry.
void KillLeftoverServiceProcesses();

}  // namespace zevo::test
