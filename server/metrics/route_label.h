// The `route` label of an HTTP request: its route's pattern with each group
// written {} ("/api/call/{}/{}/{}"), so that the label's values are as few
// as the routes, whatever the paths asked for.
#pragma once

#include <string>

namespace zevo::server::metrics {

// "unmatched" for a request that no route took (null).
std::string RouteLabel(const std::string* pattern);

}  // namespace zevo::server::metrics
