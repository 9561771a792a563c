/*
 * Builds the API's JSON replies in layers: the success and refusal forms make an object, which is
 * rendered to a line and then stored with its status and headers.
 */
#include "server/http/json_reply.h"

#include "dispatch/reply_line.h"

namespace zevo::server {

void SendJson(HttpResponse& res, int status, const std::string& body) {
  res.status = status;
  res.SetHeader("Cache-Control", "no-store");
  res.SetContent(body, "application/json");
}

void SendReply(HttpResponse& res, int status, const Json::Value& reply) {
  SendJson(res, status, dispatch::ReplyLine(reply));
}

void SendSuccess(HttpResponse& res, const Json::Value& data) {
  Json::Value reply(Json::objectValue);
  reply["success"] = true;
  if (!data.isNull()) reply["data"] = data;
  SendReply(res, 200, reply);
}

void Refuse(HttpResponse& res, int status, const std::string& reason,
            const Json::Value& extra) {
  Json::Value reply(Json::objectValue);
  reply["success"] = false;
  reply["error"] = extra.isObject() ? extra : Json::Value(Json::objectValue);
  // Set after `extra` is copied in, so a "reason" member there is overwritten; an `extra` that is
  // not an object is dropped.
  reply["error"]["reason"] = reason;
  SendReply(res, status, reply);
}

}  // namespace zevo::server
