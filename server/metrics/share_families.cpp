/*
 * Turns the connected clients into two gauge families keyed by share. A first pass counts the
 * connections of each file share and notes which of these shares each session uses. A second pass
 * looks up the sessions holding each open file in that table to find its share, so the connections
 * have to be read before the files.
 */
#include "server/metrics/share_families.h"

#include <strings.h>

#include <map>
#include <set>
#include <string>

namespace zevo::server::metrics {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The comparison ignores case, so "ipc$" is left out too.
bool IsFileShare(const std::string& share) { return strcasecmp(share.c_str(), "IPC$") != 0; }

MetricFamily ByShare(const char* name, const char* help, const std::map<std::string, int>& counts) {
  MetricFamily family{name, help, MetricType::Gauge, {}};
  for (const auto& [share, count] : counts) {
    ClientMetric metric;
    metric.label = {{"share", share}};
    metric.gauge.value = count;
    family.metric.push_back(std::move(metric));
  }
  return family;
}

}  // namespace

std::vector<MetricFamily> ShareFamilies(const Json::Value& clients) {
  std::map<std::string, int> connections;
  std::map<std::string, std::set<std::string>> sharesOfSession;
  for (const Json::Value& tcon : clients["shares"]) {
    const std::string share = tcon["share"].asString();
    if (!IsFileShare(share)) continue;
    ++connections[share];
    sharesOfSession[tcon["session"].asString()].insert(share);
  }
  // Every share connected now has a figure, 0 open files included.
  std::map<std::string, int> openFiles;
  for (const auto& [share, count] : connections) openFiles[share] = 0;
  for (const Json::Value& file : clients["open_files"]) {
    // A set, so that two sessions on the same single share give one candidate. Sessions on {docs}
    // and {docs, media} give two, and the file counts under "".
    std::set<std::string> candidates;
    for (const Json::Value& session : file["sessions"]) {
      // A session connected only to IPC$ has no entry here and adds no candidate.
      const auto found = sharesOfSession.find(session.asString());
      if (found != sharesOfSession.end()) {
        candidates.insert(found->second.begin(), found->second.end());
      }
    }
    ++openFiles[candidates.size() == 1 ? *candidates.begin() : ""];
  }
  // A "" entry of 0 comes from a connection whose share name is empty. count() is asked first
  // because openFiles[""] would itself insert the key.
  if (openFiles.count("") != 0 && openFiles[""] == 0) openFiles.erase("");
  return {ByShare("zevo_smb_share_connections", "SMB connections to each share now", connections),
          ByShare("zevo_smb_share_open_files",
                  "Files that SMB clients hold open now, by share (\"\": a client of several "
                  "shares, which Samba does not tell apart)",
                  openFiles)};
}

}  // namespace zevo::server::metrics
