#include "dispatch/strict_json.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace zevo::host {

bool ParseStrictJson(const std::string& text, Json::Value* value, std::string* error) {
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

}  // namespace zevo::host
