/*
 * Tells whether a Host header names this server, and whether an Origin matches that header. Names
 * are stored in one form: lower case, without a final dot or the brackets of an IPv6 address.
 * Allows brings the header to the same form before looking it up, so a change to the cleaning on
 * one side must be made on the other.
 */
#include "server/http/host_check.h"

#include <algorithm>
#include <cctype>

#include "server/certificate/machine_names.h"

namespace zevo::server {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool AllDigits(const std::string& text) {
  // Empty text does not count, so "name:" with no port after the colon is refused.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// "name", "name:port", "[v6]" or "[v6]:port" into the name; "" when the
// value is none of these. A bare IPv6 address has several colons: it is
// returned whole, and the caller also tries it without a final ":port".
std::string NameOf(const std::string& host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return "";
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && AllDigits(rest.substr(1)))) return "";
    // For "[::1]:8443" the bracket closes at 4, and the three characters from 1 are "::1".
    return host.substr(1, close - 1);
  }
  const size_t colon = host.find(':');
  if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos) return host;
  return AllDigits(host.substr(colon + 1)) ? host.substr(0, colon) : "";
}

bool ListensOnAll(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

}  // namespace

AllowedHosts::AllowedHosts(const std::string& listenHost,
                           const std::vector<std::string>& serverNames) {
  Add("localhost");
  // A wildcard address is not a name clients ask for, so the machine's own stand in for it. They
  // are read once, here: an address gained later is not allowed.
  if (ListensOnAll(listenHost)) {
    AddMachineNames();
  } else {
    Add(listenHost);
  }
  for (const std::string& name : serverNames) Add(name);
}

void AllowedHosts::Add(const std::string& name) {
  std::string clean = Lower(name);
  if (!clean.empty() && clean.back() == '.') clean.pop_back();
  if (clean.size() >= 2 && clean.front() == '[' && clean.back() == ']') {
    clean = clean.substr(1, clean.size() - 2);
  }
  if (!clean.empty()) names_.insert(clean);
}

void AllowedHosts::AddMachineNames() {
  const MachineNames machine = ReadMachineNames();
  for (const std::string& name : machine.hostNames) Add(name);
  for (const std::string& address : machine.addresses) Add(address);
}

bool AllowedHosts::Allows(const std::string& hostHeader) const {
  std::string name = NameOf(Lower(hostHeader));
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  // The whole name goes first, because the last group of a bare IPv6 address can look like a port:
  // "::1" must not be cut. "2001:db8::5:8443" is not found whole, and is then tried as
  // "2001:db8::5".
  if (names_.count(name) > 0) return true;
  // A bare IPv6 address followed by ":port".
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos || name.find(':') == colon || !AllDigits(name.substr(colon + 1))) {
    return false;
  }
  return names_.count(name.substr(0, colon)) > 0;
}

bool SameOrigin(const std::string& origin, const std::string& hostHeader, bool tls) {
  const std::string scheme = tls ? "https://" : "http://";
  const std::string wanted = Lower(origin);
  return wanted.rfind(scheme, 0) == 0 && wanted.substr(scheme.size()) == Lower(hostHeader);
}

}  // namespace zevo::server
