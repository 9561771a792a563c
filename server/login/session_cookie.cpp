/*
 * Writes the session cookie for the browser and picks its value out of a Cookie header. Setting
 * and clearing share the name and Attributes, so the clearing cookie has the same path and
 * replaces the stored one.
 */
#include "server/login/session_cookie.h"

namespace zevo::server {
namespace {

constexpr char kCookieName[] = "zevo_session";

std::string Attributes(bool secure) {
  return std::string("; Path=/; HttpOnly; SameSite=Strict") + (secure ? "; Secure" : "");
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string SessionCookie(const std::string& id, bool secure) {
  return std::string(kCookieName) + "=" + id + Attributes(secure);
}

std::string ClearedSessionCookie(bool secure) {
  return std::string(kCookieName) + "=" + Attributes(secure) + "; Max-Age=0";
}

std::string SessionIdFromCookieHeader(const std::string& header) {
  size_t start = 0;
  // In "a=1; zevo_session=ab" the first pass takes "a=1" and the second, trimmed of its space,
  // returns "ab". After the last pair `start` is one past the size, which ends the loop.
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    const std::string pair = Trimmed(header.substr(start, end - start));
    const size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.compare(0, equals, kCookieName) == 0 &&
        equals == sizeof kCookieName - 1) {
      // Only the first '=' splits the pair, so a value may contain more of them.
      return pair.substr(equals + 1);
    }
    start = end + 1;
  }
  return "";
}

}  // namespace zevo::server
