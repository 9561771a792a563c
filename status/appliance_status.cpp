#include "status/appliance_status.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "standins/syslib/common/appliance_paths.h"
#include "standins/syslib/common/last_error.h"
#include "platform/zevo_system_library.h"
#include "status/smbstatus_clients.h"

namespace zevo::status {
namespace {

// The appliance's Samba services, the file service first.
constexpr const char* kServices[] = {"samba", "nmbd", "winbindd", nullptr};
constexpr char kFileService[] = "samba";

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

Json::Value Clients(const StatusSources& sources, bool fileServiceRuns) {
  // smbstatus answers "nobody" when smbd does not run at all, which would
  // read as "no client connected" rather than "nothing to connect to".
  if (!fileServiceRuns) return UnknownClients("the file service (smbd) is not running");
  const std::string missing = MissingDatabase(sources.lockDir);
  if (!missing.empty()) {
    return UnknownClients("smbd has not made its session databases (" + missing + ")");
  }
  return AskSmbstatus(sources.smbstatus, sources.smbstatusLimit);
}

// The time of the boot, in seconds since the epoch (/proc/stat "btime").
long long BootTime() {
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    std::istringstream fields(line);
    std::string name;
    long long value = 0;
    if (fields >> name >> value && name == "btime") return value;
  }
  return 0;
}

Json::Value UtcText(time_t when) {
  struct tm utc {};
  gmtime_r(&when, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A process's start (clock ticks after boot) as UTC, ISO 8601.
Json::Value StartTime(unsigned long long ticks) {
  const long perSecond = sysconf(_SC_CLK_TCK);
  const long long boot = BootTime();
  if (ticks == 0 || perSecond <= 0 || boot == 0) return Json::Value();
  return UtcText(static_cast<time_t>(boot + static_cast<long long>(ticks) / perSecond));
}

// Since when the service runs: its systemd unit's entry into "active", or
// its main process's start.
Json::Value Since(const syslib::ServiceInfo& info) {
  if (info.sinceUsec > 0) return UtcText(static_cast<time_t>(info.sinceUsec / 1000000));
  return info.mainPid > 0 ? StartTime(info.mainStartTicks) : Json::Value();
}

const char* StateWord(const syslib::ServiceInfo& info) {
  if (info.paused) return "paused";
  return info.running ? "running" : "stopped";
}

Json::Value ServiceStatus(const syslib::ServiceManager& manager, const char* name,
                          bool* running) {
  Json::Value service(Json::objectValue);
  service["name"] = name;
  syslib::ServiceInfo info;
  const bool looked = manager.Inspect(name, &info) == 0;
  service["enabled"] = info.enabled;
  service["running"] = info.running;
  service["state"] = StateWord(info);
  service["pid"] = info.mainPid > 0 ? Json::Value(info.mainPid) : Json::Value();
  service["since"] = info.running ? Since(info) : Json::Value();
  service["unit"] = info.unit.empty() ? Json::Value() : Json::Value(info.unit);
  // An action that a killed call left half done, until the next action or
  // the server's start finishes it.
  if (!info.pending.empty()) service["unfinished"] = info.pending;
  if (!looked) {
    char code[16];
    snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(VLIBCErrGet()));
    const std::string& reason = syslib::LastErrorReason();
    service["error"] = std::string("cannot look at the service") +
                       (reason.empty() ? "" : ": " + reason) + " (error " + code + ")";
  }
  *running = info.running;
  return service;
}

}  // namespace

StatusSources ApplianceSources() {
  namespace paths = syslib::paths;
  StatusSources sources;
  sources.services = {paths::kServiceControlDir, paths::kServiceStateDir, paths::kServiceLog};
  return sources;
}

Json::Value ApplianceStatus(const StatusSources& sources) {
  const syslib::ServiceManager manager(sources.services);
  Json::Value status(Json::objectValue);
  status["services"] = Json::Value(Json::arrayValue);
  bool fileServiceRuns = false;
  for (const char* const* name = kServices; *name != nullptr; ++name) {
    bool running = false;
    status["services"].append(ServiceStatus(manager, *name, &running));
    if (std::string(*name) == kFileService) fileServiceRuns = running;
  }
  status["clients"] = Clients(sources, fileServiceRuns);
  status["samba_reads"] = SambaReads(sources.sambaReads);
  return status;
}

}  // namespace zevo::status
