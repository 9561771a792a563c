/*
 * Turns environment variables and the listen option into checked values. Both public functions
 * parse numbers through ParseWhole and report failure by returning false with a message in
 * `*error`.
 */
#include "server/serve/serve_options.h"

#include <charconv>
#include <cstdlib>

namespace zevo::server {
namespace {

// from_chars skips no blanks and the end test refuses trailing text, so " 60" and "60s" fail,
// while "-5" parses and is left to the caller's range check.
bool ParseWhole(const std::string& text, long* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, *value);
  return status == std::errc() && last == end;
}

// One environment variable that may shorten `*seconds`.
bool ShortenFrom(const char* name, long* seconds, std::string* error) {
  const char* text = std::getenv(name);
  if (text == nullptr) return true;
  long value = 0;
  // The upper bound is the limit already held: with 900 in `*seconds`, "900" passes and "901"
  // fails.
  if (!ParseWhole(text, &value) || value < 1 || value > *seconds) {
    *error = std::string(name) + " must be a whole number of seconds from 1 to " +
             std::to_string(*seconds);
    return false;
  }
  *seconds = value;
  return true;
}

}  // namespace

bool ReadTimeLimits(TimeLimits* limits, std::string* error) {
  return ShortenFrom("ZEVO_SESSION_IDLE_SECONDS", &limits->sessionIdle, error) &&
         ShortenFrom("ZEVO_SESSION_MAX_SECONDS", &limits->sessionMax, error) &&
         ShortenFrom("ZEVO_LOGIN_WINDOW_SECONDS", &limits->loginWindow, error) &&
         ShortenFrom("ZEVO_LOGIN_LOCKOUT_SECONDS", &limits->loginLockout, error);
}

bool SplitListenAddress(const std::string& text, std::string* host, int* port,
                        std::string* error) {
  // The last colon separates the port, so "[::1]:8470" gives "[::1]" and "8470"; a bare "::1:8470"
  // leaves "::1", which is refused below for its colon.
  const size_t colon = text.rfind(':');
  long value = -1;
  if (colon == std::string::npos || !ParseWhole(text.substr(colon + 1), &value) ||
      value < 0 || value > 65535) {
    *error = "--listen must be ADDR:PORT with a port from 0 to 65535, not " + text;
    return false;
  }
  std::string address = text.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  } else if (address.find(':') != std::string::npos) {
    *error = "--listen: write an IPv6 address in brackets, [ADDR]:PORT";
    return false;
  }
  // Tested after the brackets are removed, so "[]:80" is refused like ":80".
  if (address.empty()) {
    *error = "--listen needs an address, e.g. 127.0.0.1:8470";
    return false;
  }
  *host = address;
  *port = static_cast<int>(value);
  return true;
}

}  // namespace zevo::server
