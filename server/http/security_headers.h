// The headers that keep browsers from misreading or leaking what the server
// sends.
#pragma once

#include <httplib.h>

namespace zevo::server {

// Sent with every reply, the library's own error replies included.
httplib::Headers CommonHeaders();

// Added to the page's files: only the server's own scripts, styles and
// images, never framed, no inline script.
void AddPageHeaders(httplib::Response& res);

}  // namespace zevo::server
