// What the administration server asks of the platform at its start: a call
// killed halfway (the server with it) may have left a daemon paused, or a
// start, stop or restart half done. The system library records each action
// before it acts; this finishes or undoes, for every service, what such a
// record says, as the next action on that service would.
#pragma once

namespace zevo::platform {

// How many services it acted on; each action is a line of the service log.
int FinishHalfDoneServiceActions();

}  // namespace zevo::platform
