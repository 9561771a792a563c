// Each entry function builds one handler on its stack and runs one flow on
// it. No exception leaves an entry function: the host would die of it.
#include "shares/module/entry_points.h"

#include <exception>

#include "shares/module/share_handler.h"

namespace {

template <typename Flow>
void Run(ZEVO::APIRequest* request, ZEVO::APIResponse* response, Flow flow) {
  shares::ShareHandler handler(request, response);
  try {
    flow(handler);
  } catch (const std::exception&) {
    handler.ReportInterruption();
  }
}

}  // namespace

void SMBShareList(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, [](shares::ShareHandler& h) { h.List(); });
}

void SMBShareSet(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, [](shares::ShareHandler& h) { h.Set(); });
}

void SMBShareRemove(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, [](shares::ShareHandler& h) { h.Remove(); });
}
