// GET /metrics of a live server: valid for promtool, the counters moving
// with the calls, logins and replies they count, no user name in a label,
// and a real Prometheus scraping the server on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/server/server_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace zevo::test {
namespace {

using MetricsTest = ServerTest;

constexpr char kPromtool[] = "/usr/bin/promtool";
constexpr char kPrometheus[] = "/usr/bin/prometheus";
// Sample compares these names as plain text, so the labels must stand in the order the server
// prints them, here alphabetical. A successful call carries an empty code label rather than none.
constexpr char kGet[] =
    R"(zevo_module_calls_total{api="ZEVO.Core.FileServ.SMB",code="",method="get",outcome="success",version="3"})";
constexpr char kRefusedSet[] =
    R"(zevo_module_calls_total{api="ZEVO.Core.FileServ.SMB",code="2001",method="set",outcome="refused",version="3"})";
// The count sample of the duration family goes up by one per call, so it can be checked without
// knowing how long the call took.
constexpr char kGetSeconds[] =
    R"(zevo_module_call_duration_seconds_count{api="ZEVO.Core.FileServ.SMB",method="get",version="3"})";
constexpr char kRefusedLogins[] = R"(zevo_logins_total{outcome="refused"})";
constexpr char kAcceptedLogins[] = R"(zevo_logins_total{outcome="accepted"})";
constexpr char kCallReplies[] = R"(zevo_http_requests_total{code="200",route="/api/call/{}/{}/{}"})";
constexpr char kLoginRefusals[] = R"(zevo_http_requests_total{code="401",route="/api/login"})";

// The value of the sample named exactly `series` (name and labels as
// printed), 0 when there is none.
double Sample(const std::string& text, const std::string& series) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The space after the name is what makes the match exact: without it, a name that merely
    // begins with `series` would match too. The length is tested first, so that the index stays
    // inside the line.
    if (line.compare(0, series.size(), series) == 0 && line.size() > series.size() &&
        line[series.size()] == ' ') {
      return std::stod(line.substr(series.size() + 1));
    }
  }
  // A counter that has not been printed yet reads as 0, so the first scrape can be subtracted even
  // when a series first appears in the second.
  return 0;
}

std::string Scrape(ApiClient& client) {
  // Checked with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
  // value; after a failure the caller goes on with whatever body came back.
  const Reply reply = client.Get("/metrics");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  return reply.body;
}

TEST_F(MetricsTest, TheScrapeIsValidAndItsCountersMove) {
  StartServer();
  auto anonymous = Client();
  // Created ahead of the first scrape, so a login made for it is in both scrapes and the accepted
  // count moves by 0.
  auto admin = AdminClient();
  const std::string before = Scrape(*anonymous);  // no login on a loopback listener

  EXPECT_EQ(admin->Smb(3, "get").status, 200);
  // Refused because the lowest protocol, 3, lies above the highest, 1. The refusal travels in the
  // body of a reply with status 200, which is why the call route moves by 2: one get and one set.
  const Reply refused =
      admin->Smb(3, "set", R"({"enable_samba":false,"smb_min_protocol":3,"smb_max_protocol":1})");
  EXPECT_EQ(refused.body, R"({"success":false,"error":{"code":2001}})");
  EXPECT_EQ(Client()->Login("mallory", "a guess").status, 401);
  const std::string after = Scrape(*anonymous);

  struct Moved {
    const char* series;
    double by;
  };
  const Moved kMoved[] = {
      {kGet, 1},        {kRefusedSet, 1},   {kGetSeconds, 1},   {kRefusedLogins, 1},
      {kCallReplies, 2}, {kLoginRefusals, 1}, {kAcceptedLogins, 0},
  };
  for (const Moved& moved : kMoved) {
    // The difference is compared, not the value, so what was counted before the first scrape does
    // not matter. Whole numbers this small are exact in a double.
    EXPECT_EQ(Sample(after, moved.series) - Sample(before, moved.series), moved.by)
        << moved.series << "\n" << after;
  }
  // Still 1, although the refused set asked for enable_samba false: a refused call changes
  // nothing. Enabled and up are separate facts, and samba does not run in this test.
  EXPECT_EQ(Sample(after, R"(zevo_service_enabled{service="samba"})"), 1) << after;
  EXPECT_EQ(Sample(after, R"(zevo_service_up{service="samba"})"), 0) << after;
  EXPECT_NE(after.find("zevo_build_info{version=\""), std::string::npos) << after;
  // Labels never carry who logged in, or tried to.
  EXPECT_EQ(after.find("admin\""), std::string::npos) << after;
  EXPECT_EQ(after.find("mallory"), std::string::npos) << after;

  Command check;
  check.argv = {kPromtool, "check", "metrics"};
  check.input = after;
  const ProcessResult lint = RunProcess(check);
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err << after;
  // A clean exit is not enough: promtool must also print nothing, so a mere remark about a name or
  // a help text fails the test.
  EXPECT_EQ(lint.out + lint.err, "") << after;
}

TEST_F(MetricsTest, OnlyGetIsAnswered) {
  StartServer();
  const Reply post = Client()->Post("/metrics", "");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("Allow"), "GET");
}

// A free loopback port, for a program that takes its port as an argument.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0, which asks the kernel to pick a free one; getsockname then tells
  // which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  // The port has to be given back before the other program can listen on it. The socket never
  // listened, so nothing lingers on the port.
  close(fd);
  return ntohs(address.sin_port);
}

// Prometheus's own view of its one target: "up", "down" or "unknown".
std::string TargetHealth(int port, std::string* lastError) {
  httplib::Client client("127.0.0.1", port);
  // Short limits keep one probe from using up the time of the polling loop that calls this.
  client.set_connection_timeout(2);
  client.set_read_timeout(5);
  const httplib::Result result = client.Get("/api/v1/targets");
  // No answer is normal while Prometheus is still starting; the empty text makes the caller ask
  // again.
  if (!result) return "";
  const Json::Value body = ParseJson(result->body);
  // Leaves at the first target, as the configuration names just one. Before Prometheus has loaded
  // it the list is empty, and lastError keeps its earlier text.
  for (const Json::Value& target : body["data"]["activeTargets"]) {
    *lastError = target["lastError"].asString();
    return target["health"].asString();
  }
  return "";
}

TEST_F(MetricsTest, PrometheusScrapesTheServer) {
  StartServer();
  TempFolder folder("zevo-prometheus");
  const int port = FreePort();
  ASSERT_GT(port, 0);
  {
    // The enclosing block closes the stream, so the file is complete before Prometheus reads it.
    // The timeout is set along with the interval because it may not be longer. No credentials are
    // given: the target is on loopback, and the path is Prometheus's default, /metrics.
    std::ofstream config(folder.File("prometheus.yml"));
    config << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
           << "scrape_configs:\n  - job_name: zevo-admin\n    static_configs:\n"
           << "      - targets: [\"127.0.0.1:" << server_.port() << "\"]\n";
  }
  const int log = open(folder.File("prometheus.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(log, 0);
  Command run;
  run.argv = {kPrometheus,
              "--config.file=" + folder.File("prometheus.yml"),
              "--storage.tsdb.path=" + folder.File("data"),
              "--web.listen-address=127.0.0.1:" + std::to_string(port)};
  // Both outputs share one descriptor and so one file offset, which keeps them from overwriting
  // each other.
  run.out = Sink::Into(log);
  run.err = Sink::Into(log);
  const pid_t prometheus = StartProcess(run);
  close(log);
  ASSERT_GT(prometheus, 0);

  // Up once a scrape succeeded: a second or two, far longer on a loaded machine.
  std::string health;
  std::string lastError;
  // A steady clock, so that a change of the system time neither cuts the wait short nor stretches
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (health != "up" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    health = TargetHealth(port, &lastError);
  }
  // Stopped before the health is judged, and with no ASSERT since the start, so a failed scrape
  // does not leave the process running. Waiting for the exit also means the log is complete when
  // it is read below.
  kill(prometheus, SIGTERM);
  EXPECT_GE(WaitForExit(prometheus, std::chrono::seconds(30)), 0);
  std::ifstream logged(folder.File("prometheus.log"));
  std::stringstream logText;
  logText << logged.rdbuf();
  EXPECT_EQ(health, "up") << lastError << "\n" << logText.str();
}

}  // namespace
}  // namespace zevo::test
