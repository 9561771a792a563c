// Where `zevo-api serve` listens. With --listen, exactly there (HTTPS when
// --tls-cert and --tls-key are given, else plain HTTP). Without it, as the
// appliance's unit starts it: HTTPS on every IPv4 address on port 8443, with
// --tls-cert/--tls-key or the server's own certificate (made when missing),
// and plain HTTP on loopback only, 127.0.0.1:8470, for the machine's own tools.
#pragma once

#include <string>
#include <vector>

#include "server/serve/serve_options.h"

namespace zevo::server {

constexpr char kDefaultHttpsListen[] = "0.0.0.0:8443";
constexpr char kDefaultHttpListen[] = "127.0.0.1:8470";

struct Listener {
  std::string listen;  // ADDR:PORT as given, for messages
  std::string host;
  int port = 0;
  std::string tlsCert;  // "" for plain HTTP
  std::string tlsKey;
};

// Checks the options' addresses and TLS files without touching any file.
// False with `*error` when --listen or the TLS pair is not usable.
bool CheckListenOptions(const ServeOptions& options, std::string* error);

// The listeners of `options`. Without --listen or TLS files, finds or makes
// the own certificate (own_certificate.h): call it inside the sandbox, where
// /etc/zevo is the tree's. `*notice` says when a certificate was made, with
// its SHA-256 fingerprint.
bool PlanListeners(const ServeOptions& options, std::vector<Listener>* listeners,
                   std::string* notice, std::string* error);

}  // namespace zevo::server
