// The preview's answer: one line of JSON,
//   {"success":true,"data":{"reply":...,"clients":"disconnected"|"kept",
//                           "events":[...],"files":[...],"services":[...]}}
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "preview/file_changes.h"
#include "standins/syslib/services/service_recording.h"

namespace zevo::preview {

struct PreviewOutcome {
  Json::Value reply;               // the module's reply, as `zevo-api call` gives it
  std::vector<FileChange> files;   // every changed file, the event log included
  std::vector<syslib::RecordedServiceAction> services;  // in the order asked
};

// The answer line, "reply" first and holding the module's reply line as
// `zevo-api call` prints it. The event log's new lines are given as "events", not as a file;
// files holding secrets are named without their contents. False, with
// `*error` saying why, when a diff could not be made.
bool PreviewReplyLine(const PreviewOutcome& outcome, std::string* line, std::string* error);

}  // namespace zevo::preview
