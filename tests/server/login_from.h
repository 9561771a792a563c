// A login from a chosen loopback address (127.0.0.2, 127.0.0.3, ...): the
// whole of 127/8 reaches the server on 127.0.0.1, so a test can play
// several clients that the server tells apart by their address.
#pragma once

#include <string>

#include "tests/server/api_client.h"

namespace zevo::test {

// POST /api/login from `source` to the server on 127.0.0.1:`port`, on a
// connection of its own. A status of 0: no reply.
Reply LoginFrom(int port, const std::string& source, const std::string& user,
                const std::string& password);

}  // namespace zevo::test
