// The newest recorded change of the settings, whoever made it (a page, the
// command line, a restore, an edit outside the host): what lets a page
// that loaded the settings earlier see that they changed since.
#pragma once

#include <json/value.h>

#include "history/history_store.h"

namespace zevo::history {

// {"entry":ID,"time":"...","user":"...","method":"set"} of the newest entry
// among the last few whose settings after differ from those before (a set
// that changed nothing, a failed one and a clean_cache are passed over);
// null when there is none, or the history cannot tell.
Json::Value LatestSettingsChange(const HistoryStore& store);

}  // namespace zevo::history
