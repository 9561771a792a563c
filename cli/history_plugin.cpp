// The plugin that records a call in the appliance's history (host_plugin.h).
#include "cli/host_plugin.h"
#include "history/history_database.h"
#include "history/recorded_call.h"

extern "C" __attribute__((visibility("default"))) void ZevoRecordedCallPlugin(
    const std::vector<ZEVO::APITableRow>* rows, const zevo::dispatch::CallRequest* request,
    zevo::dispatch::CallResult* result) {
  zevo::history::FaultLog faults;
  *result = zevo::history::RecordCall(*rows, *request, {zevo::history::kDatabasePath, &faults});
}
