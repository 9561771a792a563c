/*
 * Turns a raw request target into a decoded path and a multimap of decoded query parameters. The
 * text is split first and each piece decoded afterwards, so an escaped '?', '&' or '=' ends up
 * inside a path, name or value instead of dividing it.
 */
#include "server/http/request_target.h"

namespace zevo::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodePercent(const std::string& text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, which is '/'. Output is not scanned again, so "%2541"
      // becomes "%41" and stays so.
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += plusIsSpace && c == '+' ? ' ' : c;
    }
  }
  return decoded;
}

void SplitTarget(const std::string& target, std::string* path,
                 std::multimap<std::string, std::string>* params) {
  const size_t question = target.find('?');
  *path = DecodePercent(target.substr(0, question), false);
  params->clear();
  if (question == std::string::npos) return;
  const std::string query = target.substr(question + 1);
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      // Only the first '=' divides: "a=b=c" gives "a" the value "b=c". Repeated names each keep
      // their entry.
      params->emplace(DecodePercent(pair.substr(0, equals), true),
                      equals == std::string::npos ? "" : DecodePercent(pair.substr(equals + 1), true));
    }
    start = end + 1;
  }
}

}  // namespace zevo::server
