// One entry of the administration history: a set or clean_cache call that
// the host ran, who asked for it, and the settings around it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace zevo::history {

struct Entry {
  std::int64_t id = 0;     // given by the database, increasing, never reused
  std::string time;        // UTC, ISO 8601: 2026-12-24T13:30:05Z
  std::string user;        // the logged-in administrator, or the Unix user of a shell call
  std::string api;
  int version = 0;
  std::string method;
  Json::Value request;     // the call's parameters (null: none)
  Json::Value reply;       // the reply line as JSON
  Json::Value before;      // a set: the version 3 settings before the call (null: none read)
  Json::Value after;       // a set: the version 3 settings after the call
  std::int64_t restoreOf = 0;  // the id of the entry this call restored, 0 when not a restore
  std::string callId;      // the call's id in the host's log ("" for entries of schema 1)
  Json::Value log = Json::Value(Json::arrayValue);  // its system-log lines, [{"time","line"}]
};

}  // namespace zevo::history
