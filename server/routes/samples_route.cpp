// GET /api/samples?hours=N: the file service minute by minute over the last
// N hours (1 to 168, default 24), from the ring the server fills each
// minute (samples/), for the page's pictures.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "history/history_numbers.h"
#include "samples/sample_ring.h"
#include "samples/samples_json.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"

namespace zevo::server {
namespace {

constexpr std::int64_t kDefaultHours = 24;
// The longest window is what the ring keeps, in whole hours, so a request cannot ask for more than
// is stored.
constexpr std::int64_t kMaxHours = samples::kKeptSeconds / 3600;

// Checks the query before touching the ring: a bad parameter is a 400, a ring that cannot be
// opened or read a 503. The ring is opened anew for each request.
void Samples(ServerContext&, const ApiRequest& request, HttpResponse& res) {
  std::int64_t hours = kDefaultHours;
  for (const auto& [name, value] : request.http.params) {
    if (name != "hours") {
      Refuse(res, 400, "unknown query parameter \"" + name + "\" (hours is known)");
      return;
    }
    // A repeated parameter is refused rather than one value picked: hours=2&hours=5 gets a 400.
    // With no parameter the loop does not run and the default stays.
    if (request.http.params.count(name) > 1 || !history::ParsePositive(value, kMaxHours, &hours)) {
      Refuse(res, 400, "hours must be one whole number from 1 to " + std::to_string(kMaxHours));
      return;
    }
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::string error;
  std::vector<samples::Sample> found;
  const std::unique_ptr<samples::SampleRing> ring = samples::SampleRing::Open(samples::kRingPath, &error);
  // A null ring ends the test before Since is called. For hours=2 the window starts at now - 7200.
  if (!ring || !ring->Since(now - hours * 3600, &found, &error)) {
    Refuse(res, 503, "the status samples cannot be read: " + error);
    return;
  }
  Json::Value data = samples::SamplesJson(found);
  // The reply states the window actually used, so a client that sent no hours sees 24.
  data["hours"] = static_cast<Json::Int64>(hours);
  data["now"] = static_cast<Json::Int64>(now);
  SendSuccess(res, data);
}

}  // namespace

void AddSamplesRoute(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", "/api/samples", Access::kAdministrator, WithContext(context, Samples)},
  });
}

}  // namespace zevo::server
