// The JSON replies of the server's API: every one `application/json`, never
// cached, and every reply object rendered with "success" first.
#pragma once

#include <httplib.h>
#include <json/value.h>

#include <string>

namespace zevo::server {

// `body` (one line of JSON) with `status`.
void SendJson(httplib::Response& res, int status, const std::string& body);

// A reply object ({"success":...,"data"|"error":...}) as its reply line.
void SendReply(httplib::Response& res, int status, const Json::Value& reply);

// 200 {"success":true,"data":DATA}; null data gives {"success":true}.
void SendSuccess(httplib::Response& res, const Json::Value& data = Json::Value());

// A refusal by the server itself: {"success":false,"error":{"reason":REASON}}.
// `extra` members (for example "retry_after") join "reason" in "error".
void Refuse(httplib::Response& res, int status, const std::string& reason,
            const Json::Value& extra = Json::Value());

}  // namespace zevo::server
