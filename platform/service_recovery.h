// What the administration server asks of the platform at its start: a call
// killed halfway (the server with it) may have left a daemon paused, or a
// start, stop or restart half done. The system library records each action
// before it acts; this finishes or undoes, for every service, what such a
// record says, as the next action on that service would.
#pragma once

namespace zevo::platform {

// How many services it acted on; each action is a line of the service log.
int FinishHalfDoneServiceActions();

// Resumes (thaws) the services whose pause's caller has gone (a clean_cache
// killed halfway), skipping any a live action holds: before every call, and
// every few seconds while the server runs, so that such a pause never
// outlasts its caller for long. Nothing while a preview records. Before a
// call it costs one stat while the services' state folder is as it was
// when no pause's record lay there; `fullLook` (the server's timer) looks
// at every service whatever the folder says. How many it resumed.
int ResumeDeadPauses(bool fullLook = false);

// Carries out again the service actions (start, stop, restart, reload)
// that failed in an earlier call and that no later action has covered:
// before every call that changes the appliance, so that a set whose files
// already hold what it asks still gets the daemons to apply them. Nothing
// while a preview records. How many were done; one that fails again says
// why in the system log.
int FinishOwedServiceActions();

}  // namespace zevo::platform
