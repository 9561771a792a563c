/*
 * Wraps results and refusals in one JSON envelope, told apart by `success`, and sends both through
 * SendJson, which forbids caching.
 */
#include "json_reply.h"

#include "reply_line.h"

namespace zevo::server {

void SendJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "application/json");
}

void SendSuccess(httplib::Response& res, const Json::Value& data) {
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  // Null leaves `data` out altogether; an empty object is still sent.
  if (!data.isNull()) reply["data"] = data;
  SendJson(res, 200, host::CompactJson(reply));
}

void Refuse(httplib::Response& res, int status, const std::string& reason,
            const Json::Value& extra) {
  Json::Value error = extra.isObject() ? extra : Json::Value(Json::objectValue);
  // Set after `extra` is copied, so it replaces any `reason` in there.
  error["reason"] = reason;
  Json::Value reply(Json::objectValue);
  reply["success"] = false;
  reply["error"] = error;
  SendJson(res, status, host::CompactJson(reply));
}

}  // namespace zevo::server
