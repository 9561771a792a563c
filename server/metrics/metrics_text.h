// The text of GET /metrics: the server's counters, its build and the
// appliance's status, in the Prometheus text exposition format (0.0.4).
#pragma once

#include <json/value.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace zevo::server::metrics {

constexpr char kExpositionType[] = "text/plain; version=0.0.4; charset=utf-8";

// The status behind the service and client families, read at most once
// every `maxAge` however many scrapers ask (each read may run smbstatus):
// a scrape within that time of the last read reuses it.
class StatusCache {
 public:
  using Reader = std::function<Json::Value()>;
  StatusCache(Reader read, std::chrono::steady_clock::duration maxAge)
      : read_(std::move(read)), maxAge_(maxAge) {}

  Json::Value Current();

 private:
  const Reader read_;
  const std::chrono::steady_clock::duration maxAge_;
  std::mutex mutex_;  // held while reading, so that scrapes at once read once
  bool readOnce_ = false;
  std::chrono::steady_clock::time_point readAt_{};
  Json::Value status_;
};

// The whole exposition: every family of the counters' registry, the build
// information and the families of `status` (status_families.h).
std::string MetricsText(const Json::Value& status, const char* version);

}  // namespace zevo::server::metrics
