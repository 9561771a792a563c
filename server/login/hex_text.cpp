/*
 * Writes each byte as two digits, high half first: 0x0A gives "0a", and no bytes give "".
 */
#include "server/login/hex_text.h"

namespace zevo::server {

std::string HexText(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace zevo::server
