#include "dispatch/reply_line.h"

#include <json/writer.h>

#include "base/utf8.h"

namespace zevo::dispatch {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// The JSON library writes the bytes of a text as they are, so a text that
// is not UTF-8 (a call may carry anything) would make the whole line
// invalid JSON. Every byte that begins no well-formed sequence becomes
// U+FFFD; outside the texts the line is ASCII, so only texts change.
std::string WellFormedUtf8(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::string::size_type at = 0; at < text.size();) {
    const std::string::size_type length = base::Utf8SequenceAt(text, at);
    if (length == 0) {
      clean += kReplacementCharacter;
      ++at;
    } else {
      clean.append(text, at, length);
      at += length;
    }
  }
  return clean;
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  std::string text = Json::writeString(builder, value);
  return base::IsValidUtf8(text) ? text : WellFormedUtf8(text);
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

std::string SuccessLine(const std::string& dataJson) {
  std::string line = "{\"success\":true,\"data\":";
  line.reserve(line.size() + dataJson.size() + 1);
  line += dataJson;
  line += '}';
  return line;
}

}  // namespace zevo::dispatch
