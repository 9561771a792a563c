// Only our own names: a request must name in its Host header the address
// the server listens on, "localhost", a name given with --server-name, or,
// when the server listens on every address, one of the machine's own names
// and addresses. Anything else is refused (421) before a route runs, so a
// page that rebinds its own name to this machine's address gets nothing.
// A POST from a page of another origin is refused too (403).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace zevo::server {

class AllowedHosts {
 public:
  // `listenHost` as given to --listen (no brackets); `serverNames` from
  // --server-name.
  AllowedHosts(const std::string& listenHost, const std::vector<std::string>& serverNames);

  // Whether the Host header's value (with or without a port) names us.
  bool Allows(const std::string& hostHeader) const;

  const std::set<std::string>& names() const { return names_; }

 private:
  void AddMachineNames();
  void Add(const std::string& name);
  std::set<std::string> names_;  // lower case, no brackets, no final dot
};

// Whether `origin` ("http://host:port") is the origin of a request with this
// Host header over HTTP, or HTTPS when `tls`.
bool SameOrigin(const std::string& origin, const std::string& hostHeader, bool tls);

}  // namespace zevo::server
