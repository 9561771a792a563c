/*
 * Parses the text as IPv4, then as IPv6, and zeroes the host bits, so that addresses of one
 * network give the same string to count by.
 */
#include "server/http/client_network.h"

#include <arpa/inet.h>

#include <cstring>

namespace zevo::server {
namespace {

std::string Ipv4Network(const unsigned char* bytes) {
  in_addr network{};
  unsigned char masked[4] = {bytes[0], bytes[1], bytes[2], 0};
  std::memcpy(&network, masked, sizeof masked);
  char text[INET_ADDRSTRLEN] = "";
  (void)inet_ntop(AF_INET, &network, text, sizeof text);
  return std::string(text) + "/24";
}

}  // namespace

std::string NetworkOf(const std::string& address) {
  unsigned char bytes[sizeof(in6_addr)] = {};
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return Ipv4Network(bytes);
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0) return Ipv4Network(bytes + 12);
  std::memset(bytes + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = "";
  (void)inet_ntop(AF_INET6, bytes, text, sizeof text);
  return std::string(text) + "/64";
}

}  // namespace zevo::server
