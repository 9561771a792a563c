// The parts of GET /metrics in-process: who may read it (the loopback rule,
// the token file and the bearer header), the route label of a pattern, and
// the families read from the appliance's status.
#include <gtest/gtest.h>
#include <json/value.h>
#include <prometheus/text_serializer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "server/metrics/metrics_access.h"
#include "server/metrics/route_label.h"
#include "server/metrics/status_families.h"
#include "tests/support/temp_folder.h"

namespace zevo::server::metrics {
namespace {

// Both the good and the open file hold this token in full, so the refusal of the open one rests on
// its mode and not on its content.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";  // 32 characters

TEST(MetricsAccess, LoopbackListenersOnly) {
  const struct {
    const char* address;
    bool loopback;
  } kCases[] = {
      {"127.0.0.1", true}, {"127.1.2.3", true},     {"::1", true},
      {"::ffff:127.0.0.1", true}, {"0.0.0.0", false}, {"::", false},
      {"10.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"localhost", false},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(MetricsAccess, TheBearerTokenOfAFileOfMode0600) {
  test::TempFolder folder("zevo-metrics-token");
  const std::string good = folder.File("good");
  // The newline is not part of the token: the bearer value below has none and must still match.
  // The unnamed stream closes at the end of the statement, so the text is on disk before the file
  // is used.
  std::ofstream(good) << kToken << "\n";
  // Set explicitly, because the mode of a newly created file depends on the umask.
  ASSERT_EQ(chmod(good.c_str(), 0600), 0);
  const std::string open = folder.File("open");
  std::ofstream(open) << kToken;
  ASSERT_EQ(chmod(open.c_str(), 0644), 0);
  // Ten characters, which is too few: even a request that presents these same ten is refused, and
  // the file is reported as unusable.
  const std::string shortToken = folder.File("short");
  std::ofstream(shortToken) << "0123456789";
  ASSERT_EQ(chmod(shortToken.c_str(), 0600), 0);
  // The target of the link is accepted under its own name, so this case fails for being a symbolic
  // link.
  const std::string link = folder.File("link");
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);

  const std::string bearer = std::string("Bearer ") + kToken;
  // The cases keep two refusals apart. A wrong header against a usable file is refused without
  // trouble; an unusable file is refused with trouble, even for the right token. On loopback the
  // missing file is no trouble, as no token is needed. The scheme matches in any letter case and
  // may be followed by two spaces, but the token must match whole: one more "x" is refused.
  // "Bearer " with a missing file checks that an empty token never equals a token that could not
  // be read.
  const struct {
    bool loopback;
    std::string authorization;
    std::string file;
    bool may;
    bool trouble;  // the file cannot be used
  } kCases[] = {
      {true, "", folder.File("missing"), true, false},
      {false, bearer, good, true, false},
      {false, std::string("bearer  ") + kToken, good, true, false},
      {false, "", good, false, false},
      {false, "Bearer", good, false, false},
      {false, bearer + "x", good, false, false},
      {false, std::string("Basic ") + kToken, good, false, false},
      {false, bearer, open, false, true},
      {false, bearer, shortToken, false, true},
      {false, "Bearer 0123456789", shortToken, false, true},
      {false, bearer, link, false, true},
      {false, bearer, folder.File("missing"), false, true},
      {false, "Bearer ", folder.File("missing"), false, true},
  };
  for (const auto& c : kCases) {
    // Declared inside the loop, so that text left by one case cannot count as trouble in the next.
    std::string trouble;
    EXPECT_EQ(MayReadMetrics(c.loopback, c.authorization, c.file, &trouble), c.may)
        << c.authorization << " with " << c.file;
    EXPECT_EQ(!trouble.empty(), c.trouble) << trouble << " for " << c.file;
  }
}

// An outermost group becomes one {}, whatever it holds: (preview|restore) gives {}, and ((a)(b))
// gives a single {} and not three. Outside a group, ".*" shortens to "*". The label therefore
// stays the same for different values in the path, which keeps the number of series small.
TEST(MetricsRouteLabel, GroupsAndWildcards) {
  const struct {
    const char* pattern;
    const char* label;
  } kCases[] = {
      {"/api/health", "/api/health"},
      {"/api/call/([^/]+)/([^/]+)/([^/]+)", "/api/call/{}/{}/{}"},
      {"/api/history/([0-9]+)/(preview|restore)", "/api/history/{}/{}"},
      {"/api/describe/((a)(b))", "/api/describe/{}"},
      {"/.*", "/*"},
  };
  for (const auto& c : kCases) {
    const std::string pattern = c.pattern;
    EXPECT_EQ(RouteLabel(&pattern), c.label) << c.pattern;
  }
  // A null pattern stands for a request without a route and still gets a fixed label, never the
  // path that was asked for.
  EXPECT_EQ(RouteLabel(nullptr), "unmatched");
}

// Gives the families as Prometheus text, so that the tests can look for whole sample lines.
std::string Text(const std::vector<prometheus::MetricFamily>& families) {
  std::ostringstream text;
  prometheus::TextSerializer().Serialize(text, families);
  return text.str();
}

TEST(MetricsStatusFamilies, ServicesAndClients) {
  Json::Value status;
  Json::Value samba;
  samba["name"] = "samba";
  samba["enabled"] = true;
  samba["running"] = true;
  // As a Unix time this is 1798147841: 20811 days of 86400 seconds, plus 77441 seconds for
  // 21:30:41.
  samba["since"] = "2026-12-24T21:30:41Z";
  Json::Value nmbd;
  nmbd["name"] = "nmbd";
  nmbd["enabled"] = false;
  nmbd["running"] = false;
  // Null, as the service does not run: the start time series must then be missing, not 0.
  nmbd["since"] = Json::Value();
  // Paused by a caller that has gone: its processes live, it serves no one.
  Json::Value winbindd;
  winbindd["name"] = "winbindd";
  winbindd["enabled"] = true;
  winbindd["running"] = true;
  winbindd["state"] = "paused";
  // Has to come before the append, which copies the value; a later change to samba would not reach
  // status.
  samba["state"] = "running";
  status["services"].append(samba);
  status["services"].append(nmbd);
  status["services"].append(winbindd);
  status["clients"]["known"] = true;
  status["clients"]["session_count"] = 3;
  status["clients"]["open_file_count"] = 5;
  const std::string text = Text(StatusFamilies(status));
  // The newline at the end of each expected line pins the whole value: "sessions 3" would
  // otherwise also match 30. No outside_change is set yet, so pending reads 0.
  for (const char* line : {
           "zevo_service_up{service=\"samba\"} 1\n",
           "zevo_service_up{service=\"nmbd\"} 0\n",
           "zevo_service_up{service=\"winbindd\"} 0\n",
           "zevo_service_paused{service=\"winbindd\"} 1\n",
           "zevo_service_paused{service=\"samba\"} 0\n",
           "zevo_service_enabled{service=\"nmbd\"} 0\n",
           "zevo_service_start_time_seconds{service=\"samba\"} 1798147841\n",
           "zevo_smb_status_known 1\n",
           "zevo_smb_sessions 3\n",
           "zevo_smb_open_files 5\n",
           "zevo_outside_change_pending 0\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  EXPECT_EQ(text.find("start_time_seconds{service=\"nmbd\"}"), std::string::npos) << text;

  // smbstatus could not answer: no client figures, rather than zeros.
  status["clients"] = Json::Value();
  status["clients"]["known"] = false;
  // The presence of an entry turns pending to 1; its number, 7, is not the value reported.
  status["outside_change"]["entry"] = 7;
  const std::string unknown = Text(StatusFamilies(status));
  EXPECT_NE(unknown.find("zevo_outside_change_pending 1\n"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("zevo_smb_status_known 0\n"), std::string::npos) << unknown;
  EXPECT_EQ(unknown.find("zevo_smb_sessions"), std::string::npos) << unknown;
}

TEST(MetricsStatusFamilies, ConnectionsAndOpenFilesByShare) {
  Json::Value status;
  status["services"] = Json::Value(Json::arrayValue);
  // A reference into status, so what is added through it shows up in the later StatusFamilies
  // calls.
  Json::Value& clients = status["clients"];
  clients["known"] = true;
  clients["session_count"] = 3;
  clients["open_file_count"] = 4;
  // Session 1 uses team, session 2 team and docs, session 3 only IPC$.
  const char* const kTcons[][2] = {{"team", "1"}, {"team", "2"}, {"docs", "2"}, {"IPC$", "3"}};
  for (const auto& tcon : kTcons) {
    Json::Value share;
    share["share"] = tcon[0];
    share["session"] = tcon[1];
    clients["shares"].append(share);
  }
  // One row per open file, with the sessions that hold it. Session 1 uses team alone, so the first
  // two files count for team. The third belongs to session 2, which uses team and docs, and the
  // fourth to sessions 1 and 2 together: neither can be put down to one share, so both go under
  // the empty share name. That gives team 2, docs 0 and "" 2.
  const char* const kHolders[][2] = {{"1", nullptr}, {"1", nullptr}, {"2", nullptr}, {"1", "2"}};
  for (const auto& holders : kHolders) {
    Json::Value file;
    for (const char* holder : holders) {
      if (holder != nullptr) file["sessions"].append(holder);
    }
    clients["open_files"].append(file);
  }
  const std::string text = Text(StatusFamilies(status));
  for (const char* line : {
           "zevo_smb_share_connections{share=\"team\"} 2\n",
           "zevo_smb_share_connections{share=\"docs\"} 1\n",
           "zevo_smb_share_open_files{share=\"team\"} 2\n",
           "zevo_smb_share_open_files{share=\"docs\"} 0\n",
           "zevo_smb_share_open_files{share=\"\"} 2\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // Session 3 is connected to IPC$ alone, yet that share must not appear under any family.
  EXPECT_EQ(text.find("IPC$"), std::string::npos) << text;

  // Nobody connected: no series at all.
  clients["shares"] = Json::Value(Json::arrayValue);
  clients["open_files"] = Json::Value(Json::arrayValue);
  // The prefix covers the connections and the open files, so the series with the empty share name
  // must be gone too.
  EXPECT_EQ(Text(StatusFamilies(status)).find("zevo_smb_share_"), std::string::npos);
}

}  // namespace
}  // namespace zevo::server::metrics
