// The connected clients as a JSON value of the shape clients_json.h shows,
// for readers that look at a few of its members (the metrics, the minute's
// samples, the tests).
#pragma once

#include <json/value.h>

#include "status/connected_clients.h"

namespace zevo::status {

Json::Value ClientsTree(const ConnectedClients& clients);

}  // namespace zevo::status
