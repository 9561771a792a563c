#include "status/appliance_status.h"

#include <time.h>
#include <unistd.h>

#include "dispatch/reply_line.h"
#include "profiles/profile_list.h"
#include "status/clients_json.h"
#include "status/clients_tree.h"
#include "status/samba_reads_cache.h"

namespace zevo::status {
namespace {

// smbd's databases that smbstatus reads. smbstatus creates those that are
// missing, so it runs only once smbd made them: a look must change nothing.
constexpr const char* kSmbdDatabases[] = {"smbXsrv_session_global.tdb",
                                          "smbXsrv_tcon_global.tdb", "names.tdb", nullptr};

// The first of smbd's databases missing from `lockDir`, "" when none is.
std::string MissingDatabase(const std::string& lockDir) {
  for (const char* const* name = kSmbdDatabases; *name != nullptr; ++name) {
    const std::string path = lockDir + "/" + *name;
    if (access(path.c_str(), F_OK) != 0) return path;
  }
  return "";
}

// Whether a profile's clients are those of `service`: the one the status
// counts clients of.
bool CountsClientsOf(const std::string& service) {
  for (const profiles::Profile* const* profile = profiles::AllProfiles(); *profile != nullptr;
       ++profile) {
    const char* counted = (*profile)->clientsService;
    if (counted != nullptr && service == counted) return true;
  }
  return false;
}

ConnectedClients Clients(const StatusSources& sources, bool fileServiceRuns) {
  // smbstatus answers "nobody" when smbd does not run at all, which would
  // read as "no client connected" rather than "nothing to connect to".
  if (!fileServiceRuns) return UnknownConnectedClients("the file service (smbd) is not running");
  const std::string missing = MissingDatabase(sources.lockDir);
  if (!missing.empty()) {
    return UnknownConnectedClients("smbd has not made its session databases (" + missing + ")");
  }
  return AskConnectedClients(sources.smbstatus, sources.smbstatusLimit);
}

// A time in seconds since the epoch as UTC, ISO 8601; null when unknown.
Json::Value TimeText(long long seconds) {
  if (seconds <= 0) return Json::Value();
  const time_t when = static_cast<time_t>(seconds);
  struct tm utc {};
  gmtime_r(&when, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

struct RunName {
  platform::ServiceRun run;
  const char* word;
};

constexpr RunName kRunNames[] = {
    {platform::ServiceRun::kStopped, "stopped"},
    {platform::ServiceRun::kRunning, "running"},
    {platform::ServiceRun::kPaused, "paused"},
    {platform::ServiceRun::kChanging, "changing"},
};

const char* RunWord(platform::ServiceRun run) {
  for (const RunName& name : kRunNames) {
    if (name.run == run) return name.word;
  }
  return "stopped";
}

Json::Value ServiceStatus(const platform::ServiceStates& services, const std::string& name,
                          bool* running) {
  Json::Value service(Json::objectValue);
  service["name"] = name;
  const platform::ServiceState state = services.Look(name);
  service["enabled"] = state.enabled;
  service["running"] = state.Running();
  service["state"] = RunWord(state.run);
  service["pid"] = state.mainPid > 0 ? Json::Value(state.mainPid) : Json::Value();
  service["since"] = state.Running() ? TimeText(state.since) : Json::Value();
  service["unit"] = state.unit.empty() ? Json::Value() : Json::Value(state.unit);
  // Until the next action or the server's start finishes it.
  if (!state.unfinished.empty()) service["unfinished"] = state.unfinished;
  if (state.masked) service["masked"] = true;
  if (!state.error.empty()) service["error"] = state.error;
  *running = state.Running();
  return service;
}

}  // namespace

StatusSources ApplianceSources() {
  StatusSources sources;
  sources.services = platform::ApplianceServiceStates();
  return sources;
}

StatusParts ApplianceStatusParts(const StatusSources& sources) {
  const std::shared_ptr<const platform::ServiceStates> ownServices =
      sources.services ? sources.services : platform::ApplianceServiceStates();
  const platform::ServiceStates& services = *ownServices;
  Json::Value status(Json::objectValue);
  status["services"] = Json::Value(Json::arrayValue);
  bool fileServiceRuns = false;
  for (const std::string& name : profiles::AllServices()) {
    bool running = false;
    status["services"].append(ServiceStatus(services, name, &running));
    if (CountsClientsOf(name)) fileServiceRuns = fileServiceRuns || running;
  }
  ConnectedClients clients = Clients(sources, fileServiceRuns);
  status["samba_reads"] = KeptSambaReads(sources.sambaReads);
  return {std::move(status), std::move(clients)};
}

Json::Value ApplianceStatus(const StatusSources& sources) {
  StatusParts parts = ApplianceStatusParts(sources);
  parts.others["clients"] = ClientsTree(parts.clients);
  return std::move(parts.others);
}

// Member by member, in the writer's order of names, "clients" in its place.
std::string StatusJson(const Json::Value& others, const ConnectedClients& clients) {
  static const std::string kClients = "clients";
  std::string line = "{";
  bool clientsWritten = false;
  const auto append = [&line](const std::string& name, const std::string& value) {
    if (line.size() > 1) line += ',';
    line += dispatch::CompactJson(Json::Value(name));
    line += ':';
    line += value;
  };
  for (const std::string& name : others.getMemberNames()) {
    if (name == kClients) continue;
    if (!clientsWritten && kClients < name) {
      append(kClients, ClientsJson(clients));
      clientsWritten = true;
    }
    append(name, dispatch::CompactJson(others[name]));
  }
  if (!clientsWritten) append(kClients, ClientsJson(clients));
  return line + "}";
}

}  // namespace zevo::status
