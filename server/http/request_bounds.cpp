#include "server/http/request_bounds.h"

#include <charconv>

namespace zevo::server {
namespace {

// The stated length, or false when it is not a plain decimal number.
bool ParseLength(const std::string& text, size_t* length) {
  const char* end = text.data() + text.size();
  // Stops at the first character that is not a digit, so "+5", " 5" and "5,5" fail, as does a
  // number too large for size_t.
  const auto [last, status] = std::from_chars(text.data(), end, *length);
  return status == std::errc() && last == end && !text.empty();
}

bool MayCarryBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

BoundRefusal CheckRequestLine(size_t bytes) {
  if (bytes > kMaxRequestLineBytes) return {414, "the request line is longer than 8 KiB"};
  return {};
}

BoundRefusal CheckHeaders(const std::string& method, const Headers& headers,
                          size_t* bodyBytes) {
  *bodyBytes = 0;
  size_t bytes = 0;
  for (const auto& [name, value] : headers) bytes += name.size() + 2 + value.size() + 2;
  if (headers.size() > kMaxHeaderLines) return {431, "more than 100 header lines"};
  if (bytes > kMaxHeaderBytes) return {431, "the headers are larger than 16 KiB"};

  if (headers.count("Host") > 1) return {400, "the request names more than one Host"};
  const auto stated = headers.find("Content-Length");
  // Any transfer coding: its framing is not the one we read by, so a body
  // framed both ways could hide a second request; refused and closed.
  if (headers.count("Transfer-Encoding") > 0) {
    if (stated != headers.end()) {
      return {400, "a request may not have both a Content-Length and a Transfer-Encoding"};
    }
    return {411, "a request body needs a Content-Length, and no Transfer-Encoding"};
  }
  if (stated == headers.end() && MayCarryBody(method)) {
    return {411, "a request body needs a Content-Length"};
  }
  if (stated == headers.end()) return {};
  if (headers.count("Content-Length") > 1 || !ParseLength(stated->second, bodyBytes)) {
    return {400, "the request is not valid HTTP"};
  }
  if (*bodyBytes > kMaxBodyBytes) return {413, "the body is larger than 64 KiB"};
  return {};
}

}  // namespace zevo::server
