#include "dispatch/reply_line.h"

#include <json/writer.h>

namespace zevo::host {

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// Written member by member rather than as one Json::Value, which would sort
// "data" and "error" before "success".
std::string ReplyLine(const Json::Value& reply) {
  std::string line = "{\"success\":" + CompactJson(reply["success"]);
  for (const std::string& name : reply.getMemberNames()) {
    if (name == "success") continue;
    line += "," + CompactJson(Json::Value(name)) + ":" + CompactJson(reply[name]);
  }
  return line + "}";
}

}  // namespace zevo::host
