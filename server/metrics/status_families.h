// The families read from the appliance's status at a scrape: each Samba
// service's state and the connected clients, as GET /api/status has them.
#pragma once

#include <json/value.h>
#include <prometheus/metric_family.h>

#include <vector>

namespace zevo::server::metrics {

// From ApplianceStatus's answer (status/appliance_status.h): up, enabled
// and start time per service; the client figures only while smbstatus
// answered, with zevo_smb_status_known saying whether it did; and whether
// its "outside_change" (added by the server) names a change.
std::vector<prometheus::MetricFamily> StatusFamilies(const Json::Value& status);

// zevo_outside_changes_total: the changes made outside that this process
// recorded in the history (history/outside_change.h).
prometheus::MetricFamily OutsideChangesFamily(double count);

// zevo_build_info{version="..."} 1.
prometheus::MetricFamily BuildInfoFamily(const char* version);

}  // namespace zevo::server::metrics
