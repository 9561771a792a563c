// What the status shows of a session's address and protection, as the
// clients' text and their tree both write them.
#pragma once

#include <string_view>

namespace zevo::status {

// "ipv4:192.0.2.10:51234" or "ipv6:[2001:db8::1]:51234" (and forms without
// brackets) to the bare address; anything else as it is.
std::string_view AddressOf(std::string_view hostname);

// "none" when smbstatus says none, else the cipher (or the degree when it
// names no cipher).
std::string_view Protection(std::string_view degree, std::string_view cipher);

}  // namespace zevo::status
