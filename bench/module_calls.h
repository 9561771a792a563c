// The module as the web API server sees it: loaded once, reached only
// through its API table, called in this process.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "platform/zevo_web_api.h"

namespace zevo::bench {

// The entry function of ZEVO.Core.FileServ.SMB `method` in `version`.
// Throws when the module cannot be loaded or serves no such row.
ZEVO::APIEntry FindEntry(int version, const std::string& method);

// The module's table, loaded once. Throws when the module cannot be loaded.
const std::vector<ZEVO::APITableRow>& ModuleRows();

// One call with `params` (null: no parameters). Throws when the module
// answers with an error or not exactly once, so that a benchmark never
// times a failing call.
void CallOrThrow(ZEVO::APIEntry entry, const Json::Value& params, Json::Value* data = nullptr);

}  // namespace zevo::bench
