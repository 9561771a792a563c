// What the file service is doing now: each of the appliance's Samba
// services (enabled, running, main process and since when) and the clients
// connected to it. Served by `GET /api/status` and `zevo-api status`.
#pragma once

#include <json/value.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/service_states.h"
#include "status/connected_clients.h"
#include "status/samba_reads.h"

namespace zevo::status {

struct StatusSources {
  // How each service is: the platform's answer for the appliance, unless a
  // test says otherwise.
  std::shared_ptr<const platform::ServiceStates> services;
  std::string smbstatus = "/usr/bin/smbstatus";
  std::chrono::milliseconds smbstatusLimit{2000};
  std::string lockDir = "/run/samba";  // smbd's databases ("lock directory" of smb.conf)
  SambaReadsSources sambaReads;        // does Samba read what the module writes
};

// The sources on the appliance's fixed paths (inside the sandbox under --root).
StatusSources ApplianceSources();

// {"services":[{"name","enabled","running","state","pid","since","unit"},...],
//  "clients":{...},"samba_reads":{...}}
// with "state" "running", "paused" (its processes stopped by a pause, or
// frozen) or "stopped"; "pid" and "since" (UTC, ISO 8601) null while a
// service does not run; "unit" the systemd unit that runs it (null: our own
// process manager); "unfinished" the action that a killed call left half
// done, when there is one; "masked" true when its systemd unit is masked
// (no action is taken on it); and "error" naming why a service could not be
// looked at. "clients" is
// smbstatus's answer (smbstatus_clients.h), or unknown with a reason when
// smbd does not run, has not made its databases, or smbstatus cannot answer.
// "samba_reads" says whether Samba reads every file the module writes
// (samba_reads.h).
Json::Value ApplianceStatus(const StatusSources& sources);

// The same status with its clients apart, as records: a reply writes them
// with StatusJson, without a tree of them.
struct StatusParts {
  Json::Value others;  // every member but "clients"
  ConnectedClients clients;
};
StatusParts ApplianceStatusParts(const StatusSources& sources);

// `others` with "clients" among its members, as one line of compact JSON:
// byte for byte dispatch::CompactJson of the status with ClientsTree in it.
std::string StatusJson(const Json::Value& others, const ConnectedClients& clients);

}  // namespace zevo::status
