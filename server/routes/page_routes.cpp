// GET / and the page's files; every other GET outside /api/ is 404.
#include "server/http/json_reply.h"
#include "server/http/security_headers.h"
#include "server/routes/route_groups.h"

namespace zevo::server {

void AddPageRoutes(Router& server, ServerContext& context) {
  const PageFolder& page = context.page;
  const ApiHandler show = [&page](const ApiRequest& request, HttpResponse& res) {
    const HttpRequest& req = request.http;
    if (req.path.rfind("/api/", 0) == 0) {
      Refuse(res, 404, "no such API resource: " + req.path);
      return;
    }
    PageFile file;
    if (!page.Read(req.path, &file)) {
      if (req.path != "/") {
        Refuse(res, 404, "no such page file");
        return;
      }
      file = PlaceholderPage();
    }
    AddPageHeaders(res);
    // Validators, so that a load asks for each file and gets 304 for those
    // it holds already (Cache-Control: no-cache makes it always ask).
    if (!file.etag.empty()) res.SetHeader("ETag", file.etag);
    if (!file.lastModified.empty()) res.SetHeader("Last-Modified", file.lastModified);
    if (ClientHasFile(file, req.HeaderValue("If-None-Match"),
                      req.HeaderValue("If-Modified-Since"))) {
      res.status = 304;
      return;
    }
    res.SetContent(file.contents, file.contentType.c_str());
  };
  AddRows(server, context, {
      {"GET", R"(/.*)", Access::kPublic, show, Lane::kAtOnce, nullptr, OtherMethods::kLeftToLater},
  });
}

}  // namespace zevo::server
