#include "server/certificate/machine_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace zevo::server {
namespace {

void AddOnce(std::vector<std::string>* list, const std::string& value) {
  if (!value.empty() && std::find(list->begin(), list->end(), value) == list->end()) {
    list->push_back(value);
  }
}

// The full name of `host` as the resolver knows it (/etc/hosts, DNS); ""
// when it has none.
std::string FullName(const std::string& host) {
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return "";
  std::string name = found->ai_canonname != nullptr ? found->ai_canonname : "";
  freeaddrinfo(found);
  return name;
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    (void)inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& ip6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    // A link-local address needs its interface in the URL: no browser
    // reaches the server by it.
    if (IN6_IS_ADDR_LINKLOCAL(&ip6)) return "";
    (void)inet_ntop(AF_INET6, &ip6, text, sizeof text);
  }
  return text;
}

}  // namespace

MachineNames ReadMachineNames() {
  MachineNames names;
  char host[HOST_NAME_MAX + 1] = "";
  if (gethostname(host, sizeof host) == 0) {
    host[HOST_NAME_MAX] = '\0';
    AddOnce(&names.hostNames, host);
    // The resolver answers "localhost" and the like for a machine without a
    // name of its own; only a name with dots adds anything.
    const std::string full = FullName(host);
    if (full.find('.') != std::string::npos) AddOnce(&names.hostNames, full);
  }
  AddOnce(&names.hostNames, "localhost");

  AddOnce(&names.addresses, "127.0.0.1");
  AddOnce(&names.addresses, "::1");
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) == 0) {
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
      AddOnce(&names.addresses, AddressText(entry->ifa_addr));
    }
    freeifaddrs(interfaces);
  }
  return names;
}

}  // namespace zevo::server
