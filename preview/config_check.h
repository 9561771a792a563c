// The API's own check of the configuration a call leaves (its profile's
// program, Samba's `testparm -s` for the SMB settings), run on the files as
// the preview's throw-away view holds them.
#pragma once

#include <json/value.h>

#include "profiles/profile.h"

namespace zevo::preview {

// {"ok":true|false,"messages":[...]}: the messages are the program's errors
// and warnings (an unknown parameter it ignores, a value it corrects, ...)
// without the lines it prints on every run; ok when it exits 0 with none.
// A program that is missing or hangs gives ok false with a message saying
// so. Null when `check` is null: the API has nothing to check with.
Json::Value CheckConfiguration(const profiles::ConfigCheck* check);

}  // namespace zevo::preview
