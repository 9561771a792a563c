// POST /api/services/{name}/start: starts one of the appliance's Samba
// services that is switched on but does not run (it crashed, or was
// stopped by hand). It switches nothing on: a service that is off is the
// settings' to change, and one that runs is left alone. The reply names the
// call (X-Call-Id) whose lines say why a start failed.
#include <string>
#include <vector>

#include "base/server_log.h"
#include "calllog/call_log.h"
#include "platform/last_error.h"
#include "platform/service_states.h"
#include "platform/zevo_system_library.h"
#include "profiles/profile_list.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr char kStartPattern[] = R"(/api/services/([^/]+)/start)";

// The services the status shows (the profiles'); no other name reaches the
// platform.
bool Startable(const std::string& name) {
  for (const std::string& known : profiles::AllServices()) {
    if (name == known) return true;
  }
  return false;
}

// "a, b and c"
std::string KnownNames() {
  const std::vector<std::string>& names = profiles::AllServices();
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

void Start(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  const std::string name = request.http.matches[1];
  if (!Startable(name)) {
    Refuse(res, 404, "no service \"" + name + "\" (" + KnownNames() + " are known)");
    return;
  }
  const platform::ServiceState state = platform::ApplianceServiceStates()->Look(name);
  if (!state.error.empty()) {
    Refuse(res, 500, "the service " + name + " cannot be looked at: " + state.error);
    return;
  }
  if (!state.enabled) {
    Refuse(res, 409, "the service " + name + " is switched off: the settings switch it on");
    return;
  }
  if (state.masked) {
    Refuse(res, 409, "the service " + name + " has a masked systemd unit: unmask it to start it");
    return;
  }
  if (state.Running()) {
    Refuse(res, 409, "the service " + name + " runs already");
    return;
  }
  const calllog::CallScope scope;
  res.SetHeader("X-Call-Id", scope.id());
  const bool started = VLIBServiceStart(name.c_str(), 0) >= 0;
  const std::string code = started ? "" : platform::ErrorCodeText(VLIBCErrGet());
  if (context.snapshots != nullptr) context.snapshots->Forget();
  base::LogServiceStart(name, request.user, request.address,
                        started ? "success" : "failed (" + code + ")");
  if (!started) {
    Refuse(res, 500, "the service " + name + " could not be started (" + code + ")");
    return;
  }
  SendSuccess(res, Json::Value(Json::nullValue));
}

}  // namespace

void AddServiceStartRoute(Router& server, ServerContext& context) {
  AddLoggedInPost(server, context, kStartPattern, Start);
}

}  // namespace zevo::server
