// Previewing one call: running it exactly as `zevo-api call` would, in the
// throw-away namespace (throwaway_mounts.h) with the system library's
// service actions only recorded, and reporting what it changed.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "dispatch/call_step.h"
#include "preview/preview_reply.h"

namespace zevo::preview {

// Runs the call of `step` through its row as a preview (never recorded in
// the history) and sets `*report` to its answer (preview_reply.h). The process
// keeps the throw-away namespace afterwards, so it should end soon after;
// call it before starting threads, and after mounting a sandbox if any.
// False, with `*error` saying why, when the preview could not run: no
// row, no namespace, a fault of the module, a change that cannot be read.
bool PreviewCall(const dispatch::CallStep& step, PreviewReport* report, std::string* error);

}  // namespace zevo::preview
