// What the file service is doing now: each of the appliance's Samba
// services (enabled, running, main process and since when) and the clients
// connected to it. Served by `GET /api/status` and `zevo-api status`.
#pragma once

#include <json/value.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/service_states.h"

namespace zevo::status {

struct StatusSources {
  // How each service is: the platform's answer for the appliance, unless a
  // test says otherwise.
  std::shared_ptr<const platform::ServiceStates> services;
  std::string smbstatus = "/usr/bin/smbstatus";
  std::chrono::milliseconds smbstatusLimit{2000};
  std::string lockDir = "/run/samba";  // smbd's databases ("lock directory" of smb.conf)
};

// The sources on the appliance's fixed paths (inside the sandbox under --root).
StatusSources ApplianceSources();

// {"services":[{"name","enabled","running","pid","since"},...],"clients":{...}}
// with "pid" and "since" (UTC, ISO 8601) null while a service does not run,
// and "error" naming why a service could not be looked at. "clients" is
// smbstatus's answer (smbstatus_clients.h), or unknown with a reason when
// smbd does not run, has not made its databases, or smbstatus cannot answer.
Json::Value ApplianceStatus(const StatusSources& sources);

}  // namespace zevo::status
