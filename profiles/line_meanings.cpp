/*
 * Turns the text of a log line into a JSON meaning by trying three forms in turn: a module's
 * numbered line, the server's own line starts, then the system library's failure line. The first
 * form that fits decides, and a line that fits none gets a null value. The array pass runs this on
 * each entry and adds a member only where the result is not null, so unexplained lines stay as
 * they were.
 */
#include "profiles/line_meanings.h"

#include <regex>

#include "base/server_log.h"
#include "profiles/profile_list.h"

namespace zevo::profiles {
namespace {

// The system library's line when a call of it fails, the reason as the
// system gives it (syslib/README.md).
const std::regex& SystemLine() {
  // The greedy path group splits at the last colon, so a path may hold ": " itself: "syslib:
  // cannot open /a: b: Denied" gives the path "/a: b" and the reason "Denied".
  static const std::regex pattern(R"(^syslib: cannot (\S+) (.+): ([^:]+)$)");
  return pattern;
}

// "API:NUMBER TEXT" of an API with a profile.
bool ModuleLine(const std::string& text, std::string* api, int* number, std::string* words) {
  const std::string::size_type colon = text.find(':');
  const std::string::size_type space = text.find(' ', colon == std::string::npos ? 0 : colon);
  // A space right after the colon means no number, which also turns away "syslib: cannot ..."
  // here.
  if (colon == std::string::npos || space == std::string::npos || space == colon + 1) return false;
  // Must precede the loop: nine digits reach at most 999999999, which fits a 32-bit int, while
  // more could overflow it.
  if (space - colon - 1 > 9) return false;  // no line number has so many digits
  *number = 0;
  for (std::string::size_type i = colon + 1; i < space; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *number = *number * 10 + (text[i] - '0');
  }
  *api = text.substr(0, colon);
  *words = text.substr(space + 1);
  return Find(*api) != nullptr;
}

Json::Value Names(const char* const* names) {
  Json::Value list(Json::arrayValue);
  for (const char* const* name = names; *name != nullptr; ++name) list.append(*name);
  return list;
}

std::string Trimmed(const std::string& text) {
  const std::string::size_type start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

Json::Value LineMeaning(const std::string& text) {
  std::string api;
  std::string words;
  int number = 0;
  if (ModuleLine(text, &api, &number, &words)) {
    Json::Value meaning(Json::objectValue);
    meaning["api"] = api;
    meaning["number"] = number;
    meaning["text"] = words;
    const LogLine* known = MeaningOf(api, number);
    // A number the profile does not know still yields api, number and text.
    if (known == nullptr) return meaning;
    if (known->failure != nullptr) meaning["failure"] = known->failure;
    if (known->request) meaning["request"] = true;
    if (known->keys != nullptr) meaning["keys"] = Names(known->keys);
    if (known->locksKey != nullptr) meaning["locks"] = known->locksKey;
    return meaning;
  }
  for (const auto& [start, kind] : {std::pair{base::kCallLineStart, "call"},
                                    std::pair{base::kPreviewLineStart, "preview"}}) {
    if (text.rfind(start, 0) != 0) continue;
    Json::Value meaning(Json::objectValue);
    meaning["server"] = kind;
    return meaning;
  }
  std::smatch match;
  if (std::regex_match(text, match, SystemLine())) {
    Json::Value meaning(Json::objectValue);
    meaning["system"]["action"] = match[1].str();
    meaning["system"]["path"] = match[2].str();
    meaning["system"]["reason"] = Trimmed(match[3].str());
    return meaning;
  }
  return Json::Value();
}

Json::Value WithMeanings(const Json::Value& lines) {
  if (!lines.isArray()) return lines;
  Json::Value explained = lines;
  for (Json::Value& line : explained) {
    // The object test comes first because isMember may not be asked of other JSON types.
    if (!line.isObject() || !line.isMember("line") || !line["line"].isString()) continue;
    Json::Value meaning = LineMeaning(line["line"].asString());
    if (!meaning.isNull()) line["meaning"] = std::move(meaning);
  }
  return explained;
}

}  // namespace zevo::profiles
