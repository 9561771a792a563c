// The HTTP (or HTTPS) server of cpp-httplib, set up as the appliance needs:
// a bounded pool of workers, read, write and idle timeouts, keep-alive,
// a cap on request bodies, JSON for every error the library answers itself.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

namespace zevo::server {

// A connection that sends nothing for this long is closed, whether it is in
// the middle of a request or idle between two.
constexpr time_t kQuietConnectionSeconds = 10;

// Plain HTTP when `tlsCert` is "", else HTTPS with that certificate and key.
// Null, with `*error`, when the certificate or key cannot be used.
std::unique_ptr<httplib::Server> MakeHttpServer(const std::string& tlsCert,
                                                const std::string& tlsKey, int workers,
                                                std::string* error);

}  // namespace zevo::server
