/*
 * Turns one status answer into metric families for a scrape. A single pass over the services fills
 * several gauges side by side; the pending outside change and whether the clients are known
 * follow. Only with known clients come the session and file totals and the figures by share, which
 * ShareFamilies works out. The outside-change counter and the build information are built apart,
 * from values the caller passes. No state is kept between calls.
 */
#include "server/metrics/status_families.h"

#include "server/metrics/share_families.h"

#include <ctime>
#include <string>

namespace zevo::server::metrics {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

MetricFamily Gauge(const char* name, const char* help) {
  return MetricFamily{name, help, MetricType::Gauge, {}};
}

// Takes the labels by value and moves its own copy, so a caller can pass the same named vector for
// several families.
void Add(MetricFamily* family, std::vector<ClientMetric::Label> labels, double value) {
  ClientMetric metric;
  metric.label = std::move(labels);
  metric.gauge.value = value;
  family->metric.push_back(std::move(metric));
}

// "2026-12-24T21:30:41Z" as seconds since 1970; false for anything else.
bool UnixSeconds(const std::string& iso, double* seconds) {
  // Zeroed first, because strptime need not set the fields its format does not name.
  std::tm parts{};
  const char* end = strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  // strptime stops after the Z, so text left over, as in "2026-12-24T21:30:41Z+1", is refused too.
  // timegm then reads the parts as UTC, whatever the machine's time zone.
  if (end == nullptr || *end != '\0') return false;
  *seconds = static_cast<double>(timegm(&parts));
  return true;
}

}  // namespace

std::vector<MetricFamily> StatusFamilies(const Json::Value& status) {
  MetricFamily up = Gauge("zevo_service_up",
                          "Whether the Samba service runs and serves (1) or not (0: stopped, "
                          "or paused)");
  MetricFamily paused = Gauge("zevo_service_paused",
                              "Whether the Samba service's processes are paused (1: frozen, "
                              "serving no client) or not (0)");
  MetricFamily enabled =
      Gauge("zevo_service_enabled", "Whether the Samba service is switched on (1) or not (0)");
  MetricFamily since = Gauge("zevo_service_start_time_seconds",
                             "When the running Samba service started, in seconds since 1970");
  for (const Json::Value& service : status["services"]) {
    // The type is tested first because looking up a key in a number or a string is an error in
    // JsonCpp.
    if (!service.isObject() || !service["name"].isString()) continue;
    const std::vector<ClientMetric::Label> labels = {{"service", service["name"].asString()}};
    // A paused daemon holds its clients without answering them: not up.
    const bool isPaused = service["state"].asString() == "paused";
    Add(&up, labels, service["running"].asBool() && !isPaused ? 1 : 0);
    Add(&paused, labels, isPaused ? 1 : 0);
    Add(&enabled, labels, service["enabled"].asBool() ? 1 : 0);
    double started = 0;
    // A service without a readable start time gets no sample here; a 0 would read as a start in
    // 1970.
    if (service["since"].isString() && UnixSeconds(service["since"].asString(), &started)) {
      Add(&since, labels, started);
    }
  }
  // A family without a sample (no service runs) is left out.
  std::vector<MetricFamily> families = {up, paused, enabled};
  if (!since.metric.empty()) families.push_back(since);

  MetricFamily pending = Gauge("zevo_outside_change_pending",
                               "Whether the settings were changed outside the server since the "
                               "last save (1) or not (0)");
  Add(&pending, {}, status["outside_change"].isObject() ? 1 : 0);
  families.push_back(pending);

  const Json::Value& clients = status["clients"];
  // A missing "known" reads as null, which asBool turns into false.
  const bool known = clients.isObject() && clients["known"].asBool();
  MetricFamily answered = Gauge("zevo_smb_status_known",
                                "Whether smbstatus told the connected clients (1) or could not (0)");
  Add(&answered, {}, known ? 1 : 0);
  families.push_back(answered);
  // Unknown clients leave these families out instead of showing 0, so that a failed smbstatus does
  // not look like an appliance nobody uses.
  if (known) {
    MetricFamily sessions = Gauge("zevo_smb_sessions", "SMB client sessions connected now");
    Add(&sessions, {}, clients["session_count"].asDouble());
    MetricFamily files = Gauge("zevo_smb_open_files", "Files that SMB clients hold open now");
    Add(&files, {}, clients["open_file_count"].asDouble());
    families.push_back(sessions);
    families.push_back(files);
    // The returned vector belongs to this loop alone, so its families can be moved out.
    for (MetricFamily& family : ShareFamilies(clients)) {
      if (!family.metric.empty()) families.push_back(std::move(family));
    }
  }
  return families;
}

MetricFamily OutsideChangesFamily(double count) {
  MetricFamily family{"zevo_outside_changes_total",
                      "Changes of the SMB configuration files made outside the server, found "
                      "and recorded in the history by this server",
                      MetricType::Counter,
                      {}};
  // A counter's value has its own field; Add fills the gauge and cannot serve here.
  ClientMetric metric;
  metric.counter.value = count;
  family.metric.push_back(metric);
  return family;
}

MetricFamily BuildInfoFamily(const char* version) {
  MetricFamily info =
      Gauge("zevo_build_info", "The web administration server's version (always 1)");
  // The version goes into a label because a sample's value can only be a number. It becomes a
  // std::string, so it must not be null.
  Add(&info, {{"version", version}}, 1);
  return info;
}

}  // namespace zevo::server::metrics
