// One entry of the administration history: a set or clean_cache call that
// the host ran, who asked for it, and the settings around it; or a change of
// the module's files that someone made outside the host (kOutsideChange).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace zevo::history {

// The method of an entry that records a change made outside the host: its
// user is "", its version 0, its request null.
constexpr char kOutsideChange[] = "outside_change";

struct Entry {
  std::int64_t id = 0;     // given by the database, increasing, never reused
  std::string time;        // UTC, ISO 8601: 2026-12-24T13:30:05Z
  std::string user;        // the logged-in administrator, or the Unix user of a shell call
  std::string client;      // where the call came from, bounded and escaped (client_text.h)
  std::string api;
  int version = 0;
  std::string method;
  Json::Value request;     // the call's parameters (null: none)
  Json::Value reply;       // the reply line as JSON
  Json::Value before;      // a set: the current version's settings before the call (null: none read)
  Json::Value after;       // a set: the current version's settings after the call
  std::int64_t restoreOf = 0;  // the id of the entry this call restored, 0 when not a restore
  std::string callId;      // the call's id in the host's log ("" for entries of schema 1)
  Json::Value log = Json::Value(Json::arrayValue);  // its system-log lines, [{"time","line"}]
  // A change made outside the host: each file's diff, [{"path","diff"}].
  Json::Value files = Json::Value(Json::arrayValue);
};

}  // namespace zevo::history
