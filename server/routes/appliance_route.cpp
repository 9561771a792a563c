// GET /api/appliance: the appliance's host name, no login needed, so that
// the sign-in page and the browser's tab say which appliance they are (with
// several open, they look alike). The host name is what the machine
// announces on its network anyway, and its certificate names it.
#include <unistd.h>

#include <climits>
#include <string>

#include "server/http/json_reply.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

// A name of letters, digits, '-', '.' and '_' only, or "": the page shows
// nothing rather than a name it would have to clean.
std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  const std::string text(name);
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!plain) return "";
  }
  return text;
}

void ShowAppliance(const ApiRequest&, HttpResponse& res) {
  Json::Value data(Json::objectValue);
  data["host_name"] = HostName();
  SendSuccess(res, data);
}

}  // namespace

void AddApplianceRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", "/api/appliance", Access::kPublic, ShowAppliance, Lane::kAtOnce},
  });
}

}  // namespace zevo::server
