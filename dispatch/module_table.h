// Loading a module and reading its API table, as the web API server does.
#pragma once

#include <string>
#include <vector>

#include "platform/zevo_web_api.h"

namespace zevo::dispatch {

// Loads the module at `path` (every reference bound now, symbols kept local)
// and returns its table from GetAPITable(). Null, with dlerror()'s text in
// `*error`, when it cannot be loaded or exports no GetAPITable. The module
// stays loaded for the life of the process.
const ZEVO::APITableRow* LoadModuleTable(const std::string& path, std::string* error);

// Copies the rows of `table` up to its all-zero row into `*rows`. False when
// a row before the end lacks its API name, method or entry function, or no
// end is found within a sane number of rows.
bool ReadTableRows(const ZEVO::APITableRow* table, std::vector<ZEVO::APITableRow>* rows,
                   std::string* error);

// Loads each module of `paths` and puts the rows of all their tables in
// `*rows`, in the order of `paths`. False, with `*error` naming the module,
// when one cannot be loaded, its table is malformed, or it serves a row
// (API, version and method) that an earlier one serves already.
bool LoadModuleRows(const std::vector<std::string>& paths, std::vector<ZEVO::APITableRow>* rows,
                    std::string* error);

// The row serving `api`, `version` and `method`, or null.
const ZEVO::APITableRow* FindRow(const std::vector<ZEVO::APITableRow>& rows,
                                 const std::string& api, int version,
                                 const std::string& method);

}  // namespace zevo::dispatch
