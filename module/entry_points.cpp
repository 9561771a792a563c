// The seven entry functions. Each builds one handler on its stack, runs one
// operation on it and lets it go. No exception leaves an entry function: the
// host would die of it, so one that escapes the operation is answered here.
#include <exception>

#include "common/log.h"
#include "module/smb_service_handler.h"

namespace {

template <typename Operation>
void Run(ZEVO::APIRequest* request, ZEVO::APIResponse* response, int requestLine,
         Operation operation) {
  SMBServiceHandler handler(request, response);
  try {
    operation(handler);
  } catch (const std::exception&) {
    handler.ReportInterruption(requestLine);
  }
}

}  // namespace

void SMBGet(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, smb::line::kGetRequest, [](SMBServiceHandler& h) { h.Get(1); });
}

void SMBGet2(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, smb::line::kGetRequest, [](SMBServiceHandler& h) { h.Get(2); });
}

void SMBGet3(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, smb::line::kGetRequest, [](SMBServiceHandler& h) { h.Get(3); });
}

void SMBSet(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, smb::line::kSetRequest, [](SMBServiceHandler& h) { h.Set(1); });
}

void SMBSet2(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, smb::line::kSetRequest, [](SMBServiceHandler& h) { h.Set(2); });
}

void SMBSet3(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, smb::line::kSetRequest, [](SMBServiceHandler& h) { h.Set(3); });
}

// The same for every version: the call's version makes no difference.
void SMBCleanCache(ZEVO::APIRequest* request, ZEVO::APIResponse* response) {
  Run(request, response, 0, [](SMBServiceHandler& h) { h.CleanCache(); });
}
