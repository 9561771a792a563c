// The session cookie "zevo_session": writing it and finding it again.
#pragma once

#include <string>

namespace zevo::server {

// The Set-Cookie value that hands `id` to the browser (Secure under TLS).
std::string SessionCookie(const std::string& id, bool secure);
// The Set-Cookie value that makes the browser forget the session.
std::string ClearedSessionCookie(bool secure);

// The session id in a Cookie header, or "" when there is none.
std::string SessionIdFromCookieHeader(const std::string& header);

}  // namespace zevo::server
