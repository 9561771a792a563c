// What one request may make the server hold, checked as soon as the part
// it bounds has arrived and before anything more is read: the request line,
// the headers, and a body, which must state its length.
#pragma once

#include <cstddef>
#include <string>

#include "server/http/http_types.h"

namespace zevo::server {

constexpr size_t kMaxRequestLineBytes = 8 * 1024;
constexpr size_t kMaxHeaderLines = 100;
constexpr size_t kMaxHeaderBytes = 16 * 1024;  // names, values and their separators
constexpr size_t kMaxBodyBytes = 64 * 1024;

// A refusal: the status and the reason of its JSON body; status 0 lets the
// request through.
struct BoundRefusal {
  int status = 0;
  std::string reason;
};

// The request line "METHOD TARGET VERSION" (without its CRLF) of this length.
BoundRefusal CheckRequestLine(size_t bytes);

// The headers, once all have arrived: their number and size, one Host, and
// how the body is framed. Only a Content-Length of at most kMaxBodyBytes
// frames a body. Any Transfer-Encoding is refused, 400 beside a
// Content-Length (the two framings could disagree about where the next
// request starts) and 411 without one, as is a POST, PUT or PATCH that
// states no length; the caller closes the connection after each of these.
// `*bodyBytes` is the stated length (0 without one).
BoundRefusal CheckHeaders(const std::string& method, const Headers& headers,
                          size_t* bodyBytes);

}  // namespace zevo::server
