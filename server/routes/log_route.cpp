// GET /api/log: the system-log lines of the newest calls (calllog/).
//   ?limit=N&after=ID   up to N lines (1 to 1,000, default 100) with ids above ID, newest first
//   ?call=ID            the lines of one call, oldest first
#include <cstdint>

#include "calllog/call_log.h"
#include "history/history_numbers.h"
#include "profiles/line_meanings.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr std::int64_t kDefaultLimit = 100;
// Checked before the characters are, so an overlong value is turned away without a scan.
constexpr size_t kMaxCallIdLength = 64;

// Lower-case hex digits only: "3f9a" passes, "3F9A" and an empty text do not.
bool IsCallId(const std::string& text) {
  if (text.empty() || text.size() > kMaxCallIdLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The array is set before the loop, so that no lines give an empty list and not null.
Json::Value LinesJson(const std::vector<calllog::Line>& lines) {
  Json::Value data(Json::objectValue);
  data["lines"] = Json::Value(Json::arrayValue);
  for (const calllog::Line& line : lines) data["lines"].append(calllog::LineJson(line));
  data["lines"] = profiles::WithMeanings(data["lines"]);
  return data;
}

// Every parameter is checked before a line is read; the first bad one ends the request with a 400.
void Log(const HttpRequest& req, HttpResponse& res) {
  std::int64_t limit = kDefaultLimit;
  std::int64_t after = 0;
  std::string call;
  for (const auto& [name, value] : req.params) {
    if (req.params.count(name) > 1) {
      Refuse(res, 400, "the query parameter \"" + name + "\" is given twice");
      return;
    }
    const bool known = name == "limit" || name == "after" || name == "call";
    if (!known) {
      Refuse(res, 400, "unknown query parameter \"" + name + "\" (limit, after and call are known)");
      return;
    }
    // The bound comes from kKeptLines but the message spells it out, so the two must be changed
    // together.
    if (name == "limit" && !history::ParsePositive(value, static_cast<std::int64_t>(calllog::kKeptLines), &limit)) {
      Refuse(res, 400, "limit must be a whole number from 1 to 1000");
      return;
    }
    // Zero is let through without parsing, as ParsePositive is for positive numbers; `after` then
    // keeps its starting 0.
    if (name == "after" && value != "0" && !history::ParsePositive(value, INT64_MAX, &after)) {
      Refuse(res, 400, "after must be a line id (a whole number)");
      return;
    }
    // An empty value is refused here, so an empty `call` after the loop means that none was given.
    if (name == "call") {
      if (!IsCallId(value)) {
        Refuse(res, 400, "call must be a call id (as X-Call-Id gives it)");
        return;
      }
      call = value;
    }
  }
  // The loop let each name through once only, so a second parameter beside call must be limit or
  // after: call=3f9a&limit=5 has size 2.
  if (!call.empty() && req.params.size() > 1) {
    Refuse(res, 400, "call goes alone, without limit or after");
    return;
  }
  // The limit is the default or a parsed positive number, so the cast to an unsigned type cannot
  // wrap.
  SendSuccess(res, LinesJson(call.empty() ? calllog::Newest(static_cast<size_t>(limit), after)
                                          : calllog::OfCall(call)));
}

}  // namespace

void AddLogRoute(Router& server, ServerContext& context) {
  server.Get("/api/log", LoggedIn(context, [](const ApiRequest& request, HttpResponse& res) {
               Log(request.http, res);
             }));
  RefuseOtherMethods(server, "/api/log", "GET");
}

}  // namespace zevo::server
