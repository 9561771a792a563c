// Request bodies are read whole before a route runs, so their size is
// checked first, from the headers alone: only bodies with a Content-Length
// of at most the limit are read at all. (The library itself bounds only
// bodies that state their length; a chunked body would be read without
// limit, before any login is checked.)
#pragma once

#include <httplib.h>

namespace zevo::server {

// Refuses, before its body is read, a request whose body is chunked (411) or
// longer than `maxBytes` (413); the connection is then closed, since the
// unread body would otherwise be taken for the next request.
httplib::Server::HandlerResponse RefuseUnboundedBodies(const httplib::Request& req,
                                                       httplib::Response& res, size_t maxBytes);

}  // namespace zevo::server
