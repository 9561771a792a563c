// SHA-256 as 64 lower-case hex digits: how a secret token is kept and looked
// up, so that neither a file nor a map holds the token itself.
#pragma once

#include <string>

namespace zevo::server {

// Throws std::runtime_error when the digest cannot be made.
std::string Sha256Hex(const std::string& text);

}  // namespace zevo::server
