#include "preview/preview_reply.h"

#include "dispatch/reply_line.h"
#include "platform/appliance_paths.h"
#include "preview/event_entries.h"
#include "preview/unified_diff.h"
#include "profiles/line_meanings.h"

namespace zevo::preview {
namespace {

// Files listed by path only: their bytes are secrets (password hashes), so
// neither a diff nor a digest of them may leave the preview.
constexpr const char* kSecretFiles[] = {
    platform::paths::kShadow,
    "/etc/gshadow",
    nullptr,
};

// Folders whose files are all secret: Samba's account and machine secrets.
constexpr const char* kSecretFolders[] = {
    "/var/lib/samba/private/",
    nullptr,
};

bool IsSecret(const std::string& path) {
  for (const char* const* file = kSecretFiles; *file != nullptr; ++file) {
    if (path == *file) return true;
  }
  for (const char* const* folder = kSecretFolders; *folder != nullptr; ++folder) {
    if (path.compare(0, std::string(*folder).size(), *folder) == 0) return true;
  }
  return false;
}

// Whether `action` ends the clients' sessions, by the API's profile.
bool DisconnectsClients(const profiles::Profile* profile,
                        const platform::RecordedServiceAction& action) {
  if (profile == nullptr) return false;
  for (const profiles::Service* service = profile->services; service->name != nullptr; ++service) {
    if (action.service != service->name || service->disconnectingActions == nullptr) continue;
    for (const char* const* name = service->disconnectingActions; *name != nullptr; ++name) {
      if (action.action == *name) return true;
    }
  }
  return false;
}

Json::Value EventsOf(const FileChange& log) {
  Json::Value events(Json::arrayValue);
  for (const EventEntry& entry : NewEventEntries(log.before, log.after)) {
    Json::Value event;
    event["code"] = entry.code;
    event["texts"] = Json::Value(Json::arrayValue);
    for (const std::string& text : entry.texts) event["texts"].append(text);
    events.append(event);
  }
  return events;
}

}  // namespace

bool ReportPreview(const PreviewOutcome& outcome, PreviewReport* report, std::string* error) {
  Json::Value& data = report->changes;
  data = Json::objectValue;
  data["files"] = Json::Value(Json::arrayValue);
  data["events"] = Json::Value(Json::arrayValue);
  for (const FileChange& change : outcome.files) {
    if (change.path == platform::paths::kEventLog) {
      data["events"] = EventsOf(change);
      continue;
    }
    Json::Value file;
    file["path"] = change.path;
    if (!IsSecret(change.path)) {
      std::string diff;
      if (!UnifiedDiff(change, &diff, error)) return false;
      file["diff"] = diff;
    }
    data["files"].append(file);
  }

  bool disconnected = false;
  data["services"] = Json::Value(Json::arrayValue);
  for (const platform::RecordedServiceAction& action : outcome.services) {
    Json::Value service;
    service["action"] = action.action;
    service["service"] = action.service;
    if (!action.share.empty()) service["share"] = action.share;
    data["services"].append(service);
    disconnected = disconnected || DisconnectsClients(outcome.profile, action);
  }
  data["clients"] = disconnected ? "disconnected" : "kept";
  data["log"] = profiles::WithMeanings(calllog::ShortLinesJson(outcome.log));
  // Under the name the page and the scripts read since the first check.
  data["samba_check"] = outcome.configCheck;
  report->reply = outcome.reply;
  return true;
}

std::string PreviewLine(const PreviewReport& report) {
  // Joined by hand: a Json::Value would sort "reply" among the others and
  // re-order the members of the module's line.
  const std::string others = dispatch::CompactJson(report.changes);  // {"clients":...}
  return "{\"success\":true,\"data\":{\"reply\":" + dispatch::ReplyLine(report.reply) + "," +
         others.substr(1) + "}";
}

}  // namespace zevo::preview
