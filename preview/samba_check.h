// Samba's own check of the configuration a call leaves: `testparm -s` run
// on the files as the preview's throw-away view holds them.
#pragma once

#include <json/value.h>

namespace zevo::preview {

// {"ok":true|false,"messages":[...]}: the messages are testparm's errors and
// warnings (an unknown parameter it ignores, a value it corrects, ...)
// without the lines it prints on every run; ok when it exits 0 with none.
// A testparm that is missing or hangs gives ok false with a message saying so.
Json::Value CheckWithSamba();

}  // namespace zevo::preview
