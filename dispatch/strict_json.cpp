#include "dispatch/strict_json.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace zevo::dispatch {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// What the JSON library lets through although JSON has no such thing: it
// skips a byte-order mark, and it skips comments in some places (after a
// value inside an object or array) even when told to allow none. A '/'
// outside a string is never JSON, so one scan outside the strings finds
// every comment. False with `*error` for the first one found.
bool FreeOfComments(const std::string& text, std::string* error) {
  if (text.compare(0, sizeof kByteOrderMark - 1, kByteOrderMark) == 0) {
    *error = "a byte-order mark is not JSON";
    return false;
  }
  bool inString = false;
  for (std::string::size_type at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') {
        ++at;  // the escaped character, whatever it is
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '/') {
      *error = "a comment is not JSON (at byte " + std::to_string(at + 1) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseStrictJson(const std::string& text, Json::Value* value, std::string* error) {
  if (!FreeOfComments(text, error)) return false;
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string why;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), value, &why);
  } catch (const std::exception& e) {
    // The reader throws instead of failing on nesting beyond its limit.
    why = e.what();
  }
  if (parsed) return true;
  // The reader's message spans lines; keep ours on one.
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  for (char& c : why) {
    if (c == '\n') c = ' ';
  }
  *error = why;
  return false;
}

}  // namespace zevo::dispatch
