// Bytes as lower-case hex digits: tokens, digests and keys, where they are
// written as text.
#pragma once

#include <cstddef>
#include <string>

namespace zevo::server {

std::string HexText(const unsigned char* bytes, size_t count);

}  // namespace zevo::server
