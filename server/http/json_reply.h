// The JSON replies of the server's API: every one `application/json`, never
// cached, and every reply object rendered with "success" first.
#pragma once

#include <json/value.h>

#include <string>

#include "server/http/http_types.h"

namespace zevo::server {

// `body` (one line of JSON) with `status`.
void SendJson(HttpResponse& res, int status, const std::string& body);

// A reply object ({"success":...,"data"|"error":...}) as its reply line.
void SendReply(HttpResponse& res, int status, const Json::Value& reply);

// 200 {"success":true,"data":DATA}; null data gives {"success":true}.
void SendSuccess(HttpResponse& res, const Json::Value& data = Json::Value());

// A refusal by the server itself: {"success":false,"error":{"reason":REASON}}.
// `extra` members (for example "retry_after") join "reason" in "error".
void Refuse(HttpResponse& res, int status, const std::string& reason,
            const Json::Value& extra = Json::Value());

}  // namespace zevo::server
