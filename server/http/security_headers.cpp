/*
 * Holds two fixed tables of headers: one becomes a new set for every reply, the other is set on a
 * response that already exists.
 */
#include "server/http/security_headers.h"

namespace zevo::server {
namespace {

struct HeaderRow {
  const char* name;
  const char* value;
};

// nosniff keeps browsers to the stated content type; no-referrer keeps page addresses out of
// requests to other sites.
constexpr HeaderRow kCommonHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

// frame-ancestors and X-Frame-Options both forbid framing, the latter for browsers that do not
// know the former.
constexpr HeaderRow kPageHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'"},
    {"X-Frame-Options", "DENY"},
    // The page's files change with the software: always ask whether they did.
    {"Cache-Control", "no-cache"},
};

}  // namespace

Headers CommonHeaders() {
  Headers headers;
  for (const HeaderRow& row : kCommonHeaders) headers.emplace(row.name, row.value);
  return headers;
}

void AddPageHeaders(HttpResponse& res) {
  for (const HeaderRow& row : kPageHeaders) res.SetHeader(row.name, row.value);
}

}  // namespace zevo::server
