/*
 * Escapes a client's text byte by byte and, when the result grows too long, shortens it between
 * escapes, never inside one.
 */
#include "history/client_text.h"

namespace zevo::history {

std::string ClientText(const std::string& raw) {
  constexpr char kEllipsis[] = "...";
  constexpr std::size_t kRoom = kClientTextBytes - (sizeof kEllipsis - 1);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  std::size_t cut = 0;  // the end of the last whole escape within kRoom
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      text += c;
    } else {
      text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xf];
    }
    if (text.size() <= kRoom) cut = text.size();
    // 116 letters and a newline make exactly 120 bytes and stay whole; one more letter cuts back
    // to 116 plus "...".
    if (text.size() > kClientTextBytes) return text.substr(0, cut) + kEllipsis;
  }
  return text;
}

}  // namespace zevo::history
