// The network a client address belongs to, for the connection limits: one
// client may well hold many addresses of one network (an IPv6 host has a
// /64 to itself, an IPv4 one may have a few of its /24), so connections are
// also counted by network: the /24 of an IPv4 address, the /64 of an IPv6
// one (an IPv4 address mapped into IPv6 counts as IPv4).
#pragma once

#include <string>

namespace zevo::server {

// "192.0.2.0/24" or "2001:db8:1:2::/64"; the text itself when it is no address.
std::string NetworkOf(const std::string& address);

}  // namespace zevo::server
