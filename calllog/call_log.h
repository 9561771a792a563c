// The reasons of each call: every system-log line that the module and the
// host write while a call runs, kept with the call's id. The newest
// kKeptLines lines of the process stay in memory for GET /api/log; a
// call's own lines go with its history entry and its preview's reply.
//
// Lines are captured by the executable's own syslog (syslog_tap.cpp), which
// still sends each line to the system log as before. Only lines written on
// a thread while a CallScope lives there are kept: the module runs on its
// caller's thread, and the host's login lines (which name users) never are.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zevo::calllog {

constexpr std::size_t kKeptLines = 1000;

struct Line {
  std::int64_t id = 0;  // increasing within the process, from 1
  std::string time;     // UTC, ISO 8601 with milliseconds
  std::string callId;
  std::string text;     // the line as it went to the system log
};

// A new call id: 16 lower-case hex digits, never the same twice in a
// process (call_id.h).
std::string NewCallId();

// While it lives, the calling thread's system-log lines belong to its call.
// A scope made inside another on the same thread joins the outer call, so a
// route and the history hook below it see one call.
class CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  const std::string& id() const;
  // The call's lines so far, oldest first (kept apart from the ring, so a
  // busy server never drops the lines of a call still running).
  std::vector<Line> Lines() const;

 private:
  bool outer_;
};

// Keeps `text`, a line just sent to the system log, when a call runs on
// this thread. Called by the syslog tap for every line.
void Record(const std::string& text);

// Keeps lines that another process logged for the call `callId` (a
// preview's child), with the times it gave them.
void AddForeign(const std::string& callId, const std::vector<Line>& lines);

// Up to `limit` of the kept lines with ids above `afterId`, newest first.
std::vector<Line> Newest(std::size_t limit, std::int64_t afterId);
// The kept lines of call `callId`, oldest first.
std::vector<Line> OfCall(const std::string& callId);

// {"id","time","call","line"}; the short form {"time","line"} for lines
// given with their call (history entries, previews).
Json::Value LineJson(const Line& line);
Json::Value ShortLinesJson(const std::vector<Line>& lines);
// Lines back from their short form; entries that are not that shape are skipped.
std::vector<Line> LinesFromShortJson(const Json::Value& lines);

}  // namespace zevo::calllog
