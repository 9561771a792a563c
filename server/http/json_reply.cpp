#include "server/http/json_reply.h"

#include "dispatch/reply_line.h"

namespace zevo::server {

void SendJson(HttpResponse& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "application/json");
}

// "success" first, as in the reply line of a call.
void SendSuccess(HttpResponse& res, const Json::Value& data) {
  SendJson(res, 200, data.isNull() ? "{\"success\":true}" : host::SuccessLine(data));
}

void Refuse(HttpResponse& res, int status, const std::string& reason,
            const Json::Value& extra) {
  Json::Value error = extra.isObject() ? extra : Json::Value(Json::objectValue);
  error["reason"] = reason;
  SendJson(res, status, "{\"success\":false,\"error\":" + host::CompactJson(error) + "}");
}

}  // namespace zevo::server
