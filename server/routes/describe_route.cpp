// GET /api/describe/{api}/{version}: the keys that version of the API takes,
// as the page builds its form from them (describe/description_json.h).
#include "describe/description_json.h"
#include "profiles/profile_list.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

// Neither group can take in a slash, so the API and the version are one path part each, read by
// position as matches[1] and matches[2].
constexpr char kDescribePattern[] = R"(/api/describe/([^/]+)/([^/]+))";

}  // namespace

void AddDescribeRoute(Router& server, ServerContext& context) {
  server.Get(kDescribePattern, LoggedIn(context, [](const ApiRequest& request,
                                                    HttpResponse& res) {
               const std::string api = request.http.matches[1];
               const std::string version = request.http.matches[2];
               // The version stays text here, unlike in ReadCallPath, so one that is not a number
               // gets no 400 from this handler. A null description is the sign for the 404 below.
               const Json::Value description =
                   describe::DescriptionJson(profiles::KeysOf(api), version);
               if (description.isNull()) {
                 Refuse(res, 404, "no description of " + api + " version " + version);
                 return;
               }
               SendSuccess(res, description);
             }));
  RefuseOtherMethods(server, kDescribePattern, "GET");
}

}  // namespace zevo::server
