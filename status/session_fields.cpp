#include "status/session_fields.h"

namespace zevo::status {

std::string_view AddressOf(std::string_view hostname) {
  for (const std::string_view prefix : {std::string_view("ipv4:"), std::string_view("ipv6:")}) {
    if (hostname.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = hostname.substr(prefix.size());
    const size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) rest = rest.substr(0, colon);
    if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') {
      rest = rest.substr(1, rest.size() - 2);
    }
    return rest;
  }
  return hostname;
}

std::string_view Protection(std::string_view degree, std::string_view cipher) {
  if (degree.empty() || degree == "none") return "none";
  return cipher.empty() || cipher == "-" ? degree : cipher;
}

}  // namespace zevo::status
