#include "server/metrics/metrics_text.h"

#include <prometheus/text_serializer.h>

#include <sstream>

#include "history/outside_change.h"
#include "server/metrics/server_metrics.h"
#include "server/metrics/status_families.h"

namespace zevo::server::metrics {

Json::Value StatusCache::Current() {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!readOnce_ || now - readAt_ >= maxAge_) {
    status_ = read_();
    readAt_ = std::chrono::steady_clock::now();
    readOnce_ = true;
  }
  return status_;
}

std::string MetricsText(const Json::Value& status, const char* version) {
  std::vector<prometheus::MetricFamily> families = Registry()->Collect();
  families.push_back(OutsideChangesFamily(static_cast<double>(history::OutsideChangesRecorded())));
  families.push_back(BuildInfoFamily(version));
  for (prometheus::MetricFamily& family : StatusFamilies(status)) {
    families.push_back(std::move(family));
  }
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, families);
  return text.str();
}

}  // namespace zevo::server::metrics
