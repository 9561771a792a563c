// The preview of a restore: `zevo-api preview API 3 set PARAMS` run as a
// child process in the server's own sandbox, so that its throw-away mounts
// and recorded services never touch the server's calls.
#pragma once

#include <json/value.h>

#include <string>

namespace zevo::server {

// The preview's data ({"reply","files","events","services","clients"}), or
// false with `*error`. The program is this process's own executable, or
// ZEVO_PREVIEW_PROGRAM when set (the tests' server is not zevo-api).
bool PreviewRestoreSet(const std::string& api, const Json::Value& params, Json::Value* preview,
                       std::string* error);

}  // namespace zevo::server
