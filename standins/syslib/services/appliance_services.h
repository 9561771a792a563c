// The services on the appliance's fixed paths, beside the VLIBService*
// functions: what the administration server does at its start.
#pragma once

namespace zevo::syslib {

// Finishes or undoes, for every service, the action that a killed call
// left half done (service_recovery.h), as the next action on it would.
// How many services it acted on; each is a line of the service log.
int RecoverApplianceServices();

}  // namespace zevo::syslib
