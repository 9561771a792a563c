// The system library's recording of service actions for a preview
// (platform/service_recording.h): the VLIBService* functions ask
// RecordServiceAction before they act; nothing else in the library changes.
#pragma once

#include "platform/service_recording.h"
#include "syslib/services/service_manager.h"

namespace zevo::syslib {

using platform::RecordedServiceAction;
using platform::StartRecordingServiceActions;
using platform::StopRecordingServiceActions;

// For the VLIBService* functions: true while recording (and `name` is not
// null), and then `action` on `name` has been recorded in place of being
// carried out.
bool RecordServiceAction(ServiceAction action, const char* name);

// For ZEVOSambaCloseShare: true while recording, and then the close of
// `share`'s connections by `service` has been recorded in place of being done.
bool RecordShareClose(const char* service, const char* share);

// True while a preview records: nothing may act on the services then.
bool RecordingServiceActions();

}  // namespace zevo::syslib
