/*
 * Turns rows into router entries. AddRows wraps a row's handler in the check that Guarded builds
 * for its access, then registers it with its lane, its quick handler if it has one and, unless the
 * row leaves them to later routes, 405 answers for the other methods. The closures made here hold
 * the context by reference, so it must outlive the router.
 */
#include "server/routes/route_rows.h"

#include "server/http/json_reply.h"
#include "server/routes/route_access.h"

namespace zevo::server {
namespace {

constexpr const char* kRoutedMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

// 405, with an Allow header naming `allowed`, to every other method on
// `pattern`: anyone may be told which method the pattern takes.
void RefuseOtherMethods(Router& server, const std::string& pattern, const std::string& allowed) {
  const HttpHandler refuse = [allowed](const HttpRequest& req, HttpResponse& res) {
    res.SetHeader("Allow", allowed);
    Refuse(res, 405, "method " + req.method + " is not allowed here; use " + allowed);
  };
  for (const char* method : kRoutedMethods) {
    // A GET row gets five refusals: POST, PUT, PATCH, DELETE and OPTIONS.
    if (method != allowed) server.Add(method, pattern, Access::kPublic, refuse, Lane::kAtOnce);
  }
}

}  // namespace

void AddRows(Router& server, ServerContext& context, std::initializer_list<RouteRow> rows) {
  for (const RouteRow& row : rows) {
    QuickHandler quick;
    if (row.quick) {
      // Access and method are copied because the row list is gone by the time a request comes.
      // Each use builds the check anew, around the handler that the quick route passes in.
      const RouteGate gate = [&context, access = row.access, method = std::string(row.method)](
                                 const HttpRequest& req, HttpResponse& res,
                                 const ApiHandler& handler) {
        Guarded(context, access, method, handler)(req, res);
      };
      quick = [gate, rowQuick = row.quick](const HttpRequest& req, HttpResponse& res) {
        return rowQuick(req, res, gate);
      };
    }
    server.Add(row.method, row.pattern, row.access,
               Guarded(context, row.access, row.method, row.handler), row.lane, std::move(quick));
    if (row.otherMethods == OtherMethods::kRefused) {
      RefuseOtherMethods(server, row.pattern, row.method);
    }
  }
}

ApiHandler WithContext(ServerContext& context, ApiRoute route) {
  return [&context, route](const ApiRequest& request, HttpResponse& res) {
    route(context, request, res);
  };
}

}  // namespace zevo::server
