// Connections: a graceful stop lets the call in flight finish, a client that
// stops halfway holds nobody up and is closed, TLS, and no new connection
// once the server stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "tests/support/process.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;
using ConnectionTest = ServerTest;

// A raw TCP connection to the server, for clients that misbehave.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// Waits up to `limit` for the server to close `fd`; true when it did.
bool ClosedByServerWithin(int fd, std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    pollfd pending{fd, POLLIN, 0};
    if (poll(&pending, 1, 200) > 0) {
      char buffer[512];
      if (read(fd, buffer, sizeof buffer) <= 0) return true;
    }
  }
  return false;
}

TEST_F(ConnectionTest, AStopLetsTheCallInFlightFinish) {
  StartServer(kServerTestModule);
  auto client = AdminClient();
  auto inFlight = std::async(std::launch::async, [&client] {
    return client->Call("ZEVO.Test.Server", "1", "sleep", R"({"ms":1500})");
  });
  // Stop once the module is at work.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (ModuleTrace().find("sleep") == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(ModuleTrace().find("sleep"), std::string::npos);
  const int port = server_.port();
  server_.SignalStop();

  const Reply reply = inFlight.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true,"data":{"ms":1500}})");
  EXPECT_EQ(server_.WaitForExit(), 0) << server_.Log();
  const int late = Connect(port);
  EXPECT_LT(late, 0) << "no connection after the stop";
  if (late >= 0) (void)close(late);
  EXPECT_FALSE(LogLinesWith("stopped").empty()) << server_.Log();
}

TEST_F(ConnectionTest, SigintStopsTheServerToo) {
  StartServer();
  ASSERT_EQ(AdminClient()->Get("/api/list").status, 200);
  ASSERT_EQ(kill(server_.pid(), SIGINT), 0);
  EXPECT_EQ(server_.WaitForExit(), 0) << server_.Log();
}

TEST_F(ConnectionTest, AClientThatStopsHalfwayHoldsNobodyUpAndIsClosed) {
  StartServer();
  // Half a request, then nothing: the connection waits for more.
  const int stalled = Connect(server_.port());
  ASSERT_GE(stalled, 0);
  const std::string half =
      "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 100\r\n\r\n{\"user\":";
  ASSERT_EQ(write(stalled, half.data(), half.size()), static_cast<ssize_t>(half.size()));
  const int silent = Connect(server_.port());  // connects and never sends a byte
  ASSERT_GE(silent, 0);

  // Meanwhile others are served at once, many times over.
  auto client = AdminClient();
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(client->Smb(1 + i % 3, "get").status, 200) << i;
    ASSERT_EQ(Client()->Get("/api/health").status, 200) << i;
  }
  // Nothing sent for 10 s: both are closed (generously bounded).
  EXPECT_TRUE(ClosedByServerWithin(stalled, std::chrono::seconds(40)));
  EXPECT_TRUE(ClosedByServerWithin(silent, std::chrono::seconds(40)));
  (void)close(stalled);
  (void)close(silent);
  EXPECT_EQ(LogLinesWith("login of").size(), 1u) << "the half login never ran: " << server_.Log();
}

TEST_F(ConnectionTest, UnderTlsTheServerSpeaksHttpsAndTheCookieIsSecure) {
  const std::string cert = tree_ + ".crt";
  const std::string key = tree_ + ".key";
  const ProcessResult made = RunProcess(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
       "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  StartServer(kSmbModule, {}, {"--tls-cert", cert, "--tls-key", key});
  EXPECT_EQ(server_.listeningLine(), "listening on https://127.0.0.1:" + std::to_string(server_.port()));

  httplib::SSLClient tls("127.0.0.1", server_.port());
  tls.enable_server_certificate_verification(false);
  tls.set_read_timeout(60, 0);
  const auto login = tls.Post("/api/login", R"({"user":"admin","password":"admin-password"})",
                              "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200) << login->body;
  const std::string cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  const Json::Value token = ParseJson(login->body)["data"]["csrf_token"];
  const httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))},
                                 {"X-CSRF-Token", token.asString()}};
  const auto get = tls.Post("/api/call/ZEVO.Core.FileServ.SMB/3/get", session, "", "application/json");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(ParseJson(get->body)["success"], true) << get->body;

  // Plain HTTP on the TLS port gets no answer.
  EXPECT_EQ(Client()->Get("/api/health").status, 0);
  (void)unlink(cert.c_str());
  (void)unlink(key.c_str());
}

TEST_F(ConnectionTest, AnIpv6AddressIsWrittenInBrackets) {
  ServerProcess server;
  std::string error;
  if (!server.Start({ZEVO_TEST_SERVER, "--listen", "[::1]:0"}, {}, &error)) {
    GTEST_SKIP() << "no IPv6 loopback here: " << error;
  }
  EXPECT_EQ(server.listeningLine(), "listening on http://[::1]:" + std::to_string(server.port()));
  httplib::Client client("::1", server.port());
  const auto health = client.Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body, "{\"success\":true}");
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST_F(ConnectionTest, ABadCertificateOrAddressStopsTheStart) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--listen", "127.0.0.1:0", "--tls-cert", "/nonexistent.crt", "--tls-key", "/nonexistent.key"},
       "cannot use the TLS certificate"},
      {{"--listen", "127.0.0.1"}, "--listen must be ADDR:PORT"},
      {{"--listen", "127.0.0.1:70000"}, "--listen must be ADDR:PORT"},
      {{"--listen", "::1:0"}, "in brackets"},
      {{"--listen", "127.0.0.1:0", "--tls-cert", "/nonexistent.crt"}, "go together"},
  };
  for (const auto& c : cases) {
    ServerProcess server;
    std::vector<std::string> argv{ZEVO_TEST_SERVER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    EXPECT_FALSE(server.Start(argv, {}, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zevo::test
