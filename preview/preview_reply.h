// The preview's answer, as JSON and as the one line the command prints:
//   {"success":true,"data":{"reply":...,"clients":"disconnected"|"kept",
//                           "events":[...],"files":[...],"log":[...],
//                           "samba_check":{...},"services":[...]}}
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "calllog/call_log.h"
#include "platform/service_recording.h"
#include "preview/file_changes.h"
#include "profiles/profile.h"

namespace zevo::preview {

struct PreviewOutcome {
  Json::Value reply;               // the module's reply, as `zevo-api call` gives it
  std::vector<FileChange> files;   // every changed file, the event log included
  std::vector<platform::RecordedServiceAction> services;  // in the order asked
  std::vector<calllog::Line> log;  // the system-log lines of the run
  const profiles::Profile* profile = nullptr;  // the called API's, null: none
  Json::Value configCheck;         // config_check.h
};

// The preview's answer as JSON: the module's reply, and what the call
// changed ({"clients","events","files","log","samba_check","services"}).
struct PreviewReport {
  Json::Value reply;
  Json::Value changes;
};

// The report of `outcome`. The event log's new lines are given as "events",
// not as a file; files holding secrets are named without their contents.
// False, with `*error` saying why, when a diff could not be made.
bool ReportPreview(const PreviewOutcome& outcome, PreviewReport* report, std::string* error);

// The answer line, "reply" first and holding the module's reply line as
// `zevo-api call` prints it.
std::string PreviewLine(const PreviewReport& report);

}  // namespace zevo::preview
