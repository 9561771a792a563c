// The headers that keep browsers from misreading or leaking what the server
// sends.
#pragma once

#include "server/http/http_types.h"

namespace zevo::server {

// Sent with every reply, the library's own error replies included.
Headers CommonHeaders();

// Added to the page's files: only the server's own scripts, styles and
// images, never framed, no inline script.
void AddPageHeaders(HttpResponse& res);

}  // namespace zevo::server
