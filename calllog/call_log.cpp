/*
 * Keeps each log line of a call in two places: a list private to the thread, and a ring shared by
 * the process that holds the newest lines. The outermost CallScope gives the thread a call id, and
 * Record tags lines with it until that scope ends. One mutex guards the ring and its id counter;
 * the thread's own list needs no lock.
 */
#include "calllog/call_log.h"

#include <time.h>

#include <deque>
#include <mutex>

#include "calllog/call_id.h"

namespace zevo::calllog {
namespace {

struct ThreadCall {
  std::string id;            // "" while no call runs on the thread
  std::vector<Line> lines;   // the call's lines so far
};

thread_local ThreadCall tCall;

std::mutex gMutex;
std::deque<Line> gRing;  // the newest kKeptLines lines, oldest first
std::int64_t gLastId = 0;

std::string UtcNowMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm utc {};
  gmtime_r(&now.tv_sec, &utc);
  char text[40];
  const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Milliseconds are cut, not rounded: 7,654,321 ns becomes ".007Z".
  snprintf(text + length, sizeof text - length, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

// Under gMutex.
void Keep(Line* line) {
  // Numbered under the same lock as the push, so ids rise along the ring. Writing through the
  // pointer also gives the caller's line its id.
  line->id = ++gLastId;
  gRing.push_back(*line);
  while (gRing.size() > kKeptLines) gRing.pop_front();
}

}  // namespace

std::string NewCallId() {
  static CallIdSource source;
  return source.Next();
}

// A scope opened inside another on the same thread joins the running call and leaves the clearing
// to the outer one.
CallScope::CallScope() : outer_(tCall.id.empty()) {
  if (outer_) {
    tCall.id = NewCallId();
    tCall.lines.clear();
  }
}

CallScope::~CallScope() {
  if (outer_) {
    tCall.id.clear();
    tCall.lines.clear();
  }
}

// Refers to the thread's own string, which becomes empty when the outermost scope ends; copy it to
// keep it longer.
const std::string& CallScope::id() const { return tCall.id; }

std::vector<Line> CallScope::Lines() const { return tCall.lines; }

void Record(const std::string& text) {
  // Lines recorded outside a call are dropped.
  if (tCall.id.empty()) return;
  Line line;
  line.time = UtcNowMillis();
  line.callId = tCall.id;
  line.text = text;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    Keep(&line);
  }
  // Copied after Keep, so this copy carries the ring's id too.
  tCall.lines.push_back(line);
}

void AddForeign(const std::string& callId, const std::vector<Line>& lines) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Taken by value: the caller's lines stay as they were, while the copies get new ids and keep
  // their times.
  for (Line line : lines) {
    line.callId = callId;
    Keep(&line);
  }
}

std::vector<Line> Newest(std::size_t limit, std::int64_t afterId) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<Line> lines;
  for (auto line = gRing.rbegin(); line != gRing.rend() && lines.size() < limit; ++line) {
    // Ids only fall from here on, so the search can stop. With ids 5 to 9 in the ring, a limit of
    // 3 and afterId 7, the result is 9, 8.
    if (line->id <= afterId) break;
    lines.push_back(*line);
  }
  return lines;
}

// Oldest first, unlike Newest, and without lines the ring has already dropped.
std::vector<Line> OfCall(const std::string& callId) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<Line> lines;
  for (const Line& line : gRing) {
    if (line.callId == callId) lines.push_back(line);
  }
  return lines;
}

Json::Value LineJson(const Line& line) {
  Json::Value json(Json::objectValue);
  json["id"] = static_cast<Json::Int64>(line.id);
  json["time"] = line.time;
  json["call"] = line.callId;
  json["line"] = line.text;
  return json;
}

// Leaves out id and call, which AddForeign assigns anew on the receiving side.
Json::Value ShortLinesJson(const std::vector<Line>& lines) {
  Json::Value list(Json::arrayValue);
  for (const Line& line : lines) {
    Json::Value json(Json::objectValue);
    json["time"] = line.time;
    json["line"] = line.text;
    list.append(json);
  }
  return list;
}

std::vector<Line> LinesFromShortJson(const Json::Value& lines) {
  std::vector<Line> out;
  if (!lines.isArray()) return out;
  for (const Json::Value& json : lines) {
    // Malformed entries are skipped one by one, so the rest of the list still counts.
    if (!json.isObject() || !json["time"].isString() || !json["line"].isString()) continue;
    Line line;
    line.time = json["time"].asString();
    line.text = json["line"].asString();
    out.push_back(line);
  }
  return out;
}

}  // namespace zevo::calllog
