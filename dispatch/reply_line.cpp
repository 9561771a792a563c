#include "dispatch/reply_line.h"

#include <json/writer.h>

namespace zevo::host {

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// Written by hand rather than as one Json::Value, which would sort "data"
// before "success".
std::string SuccessLine(const Json::Value& data) {
  return "{\"success\":true,\"data\":" + CompactJson(data) + "}";
}

std::string ErrorLine(int code) {
  return "{\"success\":false,\"error\":{\"code\":" + std::to_string(code) + "}}";
}

}  // namespace zevo::host
