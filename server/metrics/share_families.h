// Connections and open files by share, from the connected clients as
// GET /api/status has them (status/smbstatus_clients.h).
#pragma once

#include <json/value.h>
#include <prometheus/metric_family.h>

#include <vector>

namespace zevo::server::metrics {

// zevo_smb_share_connections{share} and zevo_smb_share_open_files{share}.
// A client can connect only to a share that exists, so the series are
// bounded by the number of shares; Samba's IPC$ (no files) is left out.
// An open file counts for its share when the sessions holding it are
// connected to exactly one share of files, and under share="" when they
// are connected to several and the file cannot be told apart.
std::vector<prometheus::MetricFamily> ShareFamilies(const Json::Value& clients);

}  // namespace zevo::server::metrics
