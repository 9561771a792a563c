/*
 * Decides from the headers whether the library may go on to a request's body. Unhandled lets it
 * continue; Handled makes the refusal in the response the whole answer.
 */
#include "server/http/body_limits.h"

#include <charconv>

#include "server/http/json_reply.h"

namespace zevo::server {
namespace {

// The stated length, or false when there is none or it is not a number.
bool StatedLength(const httplib::Request& req, size_t* length) {
  if (!req.has_header("Content-Length")) return false;
  const std::string text = req.get_header_value("Content-Length");
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, *length);
  // The parse must use up the whole text: "12a" stops at the 'a' and does not count as a length,
  // nor does "-1".
  return status == std::errc() && last == end && !text.empty();
}

}  // namespace

httplib::Server::HandlerResponse RefuseUnboundedBodies(const httplib::Request& req,
                                                       httplib::Response& res, size_t maxBytes) {
  size_t length = 0;
  const bool stated = StatedLength(req, &length);
  // Tested first, so a request with both headers is refused whatever length it states.
  if (req.has_header("Transfer-Encoding")) {
    Refuse(res, 411, "a request body needs a Content-Length");
  } else if (stated && length > maxBytes) {
    Refuse(res, 413, "the body is larger than 64 KiB");
  } else {
    return httplib::Server::HandlerResponse::Unhandled;
  }
  res.set_header("Connection", "close");
  return httplib::Server::HandlerResponse::Handled;
}

}  // namespace zevo::server
