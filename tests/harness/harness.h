// Test harness: runs the module through its real API table against a fresh
// copy of the sample appliance tree, and shows everything a call did.
//
// Each ApplianceTest copies sample/tree into a temporary folder and mounts it
// over the appliance's fixed paths in the test process's own mount namespace
// (/etc/samba, /etc/passwd, /etc/shadow, /etc/zevoinfo.conf, /usr/zevo,
// /var/lib/samba, /run/samba, /var/cache/samba, /var/log/samba,
// /var/log/zevo, /var/lib/zevo), so the module's absolute paths land in the
// copy and the machine's own files are never touched. The service control
// files of the copy run the placeholder daemon instead of Samba's.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/zevo_web_api.h"
#include "tests/support/syslog_capture.h"

namespace zevo::test {

// One entry of /var/log/zevo/event.log.
struct EventEntry {
  int selector1;
  int selector2;
  unsigned int code;
  std::string texts[4];  // unescaped
};

// One line of /var/log/zevo/service.log.
struct ServiceAction {
  std::string action;   // start, stop, restart, reload, pause, resume
  std::string service;  // samba, nmbd, winbindd, ...
  std::string outcome;  // "ok" or "failed"
  std::string reason;   // why it failed, when the log says ("" otherwise)
};

// What one call answered and logged.
struct Reply {
  int answers = 0;         // SetSuccess/SetError calls; 1 when well-behaved
  bool success = false;
  int code = 0;            // error code, 0 on success
  Json::Value data;        // result of a successful call
  std::vector<LogLine> log;  // system-log lines written during the call
};

// For failure messages: EXPECT_TRUE(reply.success) << reply;
std::ostream& operator<<(std::ostream& out, const LogLine& line);
std::ostream& operator<<(std::ostream& out, const Reply& reply);

// The module as the host sees it: loaded once per test process.
const ZEVO::APITableRow* ModuleTable();
// The entry of API "ZEVO.Core.FileServ.SMB" for version and method, or null.
ZEVO::APIEntry FindEntry(int version, const std::string& method);
// The entry of `api` in the module at `modulePath` (loaded once), or null.
ZEVO::APIEntry FindEntryIn(const std::string& modulePath, const std::string& api, int version,
                           const std::string& method);

class ApplianceTest : public ::testing::Test {
 protected:
  void SetUp() override;     // fresh tree mounted, faults cleared
  void TearDown() override;  // services stopped, tree unmounted and removed

  // Calls ZEVO.Core.FileServ.SMB `method` in `version` through the table.
  // A null `params` is a call without parameters.
  Reply Call(int version, const std::string& method,
             const Json::Value& params = Json::Value());
  // Parses `json` first (for requests written as text in tables of cases).
  Reply CallJson(int version, const std::string& method, const std::string& json);
  // The same through another module's table (the shares module's, ...).
  Reply CallApi(const std::string& modulePath, const std::string& api, int version,
                const std::string& method, const Json::Value& params = Json::Value());

  // The tree's copy of an absolute appliance path, e.g. Path("/etc/samba/smb.conf").
  // Read it only: a file changed behind the overlay of /etc may not show at
  // its appliance path. The helpers below work through the appliance path,
  // as the module sees it, and refuse to run when no tree is mounted.
  std::string Path(const std::string& appliancePath) const;
  std::string ReadFile(const std::string& appliancePath) const;  // "" when missing
  bool FileExists(const std::string& appliancePath) const;  // a dangling link counts
  // Creates missing parent folders; only under /etc, /usr, /var and /run.
  void WriteFile(const std::string& appliancePath, const std::string& content);
  void RemoveFile(const std::string& appliancePath);
  // Sets `key` = `value` in section "global" of smb.conf (or removes it when
  // `value` is null), keeping the rest of the file.
  void SetSmbConf(const std::string& key, const char* value);

  // Starts "samba", "nmbd" and "winbindd" (placeholder daemons), as on a
  // booted appliance whose SMB service is on.
  void StartServices();
  // Pid of the running service's main process, 0 when not running.
  int ServicePid(const std::string& service) const;
  bool ServiceEnabled(const std::string& service) const;

  std::vector<EventEntry> Events() const;
  std::vector<ServiceAction> ServiceActions() const;
  // Forgets the entries so far, so a test sees only those of its next call.
  void ClearEventsAndActions();

  // Makes system-library calls fail (see fault_injection.h).
  void FailCall(const std::string& function, const std::string& argument = "",
                int times = -1, int code = 0x0102);
  int CallCount(const std::string& function) const;

  std::string root_;  // the tree's temporary folder
};

}  // namespace zevo::test
