// What the log lines of a call mean, said by the server so that no client
// reads the lines' text itself: a module's line by its API's profile, the
// system library's own line by its one format.
#pragma once

#include <json/value.h>

#include <string>

namespace zevo::profiles {

// The meaning of one line's text, or null when it has none:
// - a module's line "API:NUMBER TEXT" of an API with a profile:
//   {"api","number","text"} and, as far as the profile knows the number,
//   "failure" (what failed, in plain words), "request" (true: the call's own
//   request line, which says nothing of why), "keys" (the keys it refuses
//   together) and "locks" (a key it says cannot change now);
// - the system library's line "syslib: cannot ACTION PATH: REASON":
//   {"system":{"action","path","reason"}};
// - the server's own line of a call or of a preview ("call by USER ...",
//   "preview by USER ..."): {"server":"call"} or {"server":"preview"}.
Json::Value LineMeaning(const std::string& text);

// `lines` ([{"line":TEXT,...},...]) with each line's "meaning" added where
// it has one.
Json::Value WithMeanings(const Json::Value& lines);

}  // namespace zevo::profiles
