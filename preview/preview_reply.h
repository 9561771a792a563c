// The preview's answer: one line of JSON,
//   {"success":true,"data":{"reply":...,"clients":"disconnected"|"kept",
//                           "events":[...],"files":[...],"log":[...],
//                           "samba_check":{...},"services":[...]}}
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "calllog/call_log.h"
#include "preview/file_changes.h"
#include "standins/syslib/services/service_recording.h"

namespace zevo::preview {

struct PreviewOutcome {
  std::string replyLine;           // the module's reply line, as `zevo-api call` prints it
  std::vector<FileChange> files;   // every changed file, the event log included
  std::vector<syslib::RecordedServiceAction> services;  // in the order asked
  std::vector<calllog::Line> log;  // the system-log lines of the run
  Json::Value sambaCheck;          // samba_check.h
};

// The answer line, "reply" first and holding the module's reply line byte for
// byte. The event log's new lines are given as "events", not as a file;
// files holding secrets are named without their contents. False, with
// `*error` saying why, when a diff could not be made.
bool PreviewReplyLine(const PreviewOutcome& outcome, std::string* line, std::string* error);

}  // namespace zevo::preview
