/*
 * Fills a Sample whose figures start as kUnknown and are overwritten only where the status tells
 * them, so a missing answer never reads as zero clients or a stopped daemon.
 */
#include "samples/status_sample.h"

#include <string>

namespace zevo::samples {

Sample SampleOfStatus(const Json::Value& status, std::int64_t now, std::int64_t calls,
                      std::int64_t refusals) {
  Sample sample;
  sample.time = now - now % 60;
  sample.calls = calls;
  sample.refusals = refusals;
  const Json::Value& clients = status["clients"];
  if (clients.isObject() && clients["known"] == true) {
    sample.sessions = clients["session_count"].asInt64();
    sample.openFiles = clients["open_file_count"].asInt64();
  }
  // A status without services gives a null value here, the loop runs no times and the daemons stay
  // kUnknown.
  for (const Json::Value& service : status["services"]) {
    for (int i = 0; i < kServiceCount; ++i) {
      if (service["name"].asString() != kSampledServices[i]) continue;
      // A service that could not be looked at is not told as down.
      if (service.isMember("error")) continue;
      sample.services[i] = service["running"].asBool() ? 1 : 0;
    }
  }
  return sample;
}

}  // namespace zevo::samples
