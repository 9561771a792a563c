// Connections: a graceful stop lets the call in flight finish, a client that
// stops halfway holds nobody up and is closed, TLS, and no new connection
// once the server stops.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"
#include "tests/support/process.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;
using ConnectionTest = ServerTest;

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
  EXPECT_FALSE(RawConnection(port).ok()) << "no connection after the stop";
  // Why it stopped, and how long the call in progress held the stop.
  EXPECT_EQ(LogLinesWith("stopping on SIGTERM: waiting for the calls in progress").size(), 1u)
      << server_.Log();
  const std::vector<std::string> stopped =
      LogLinesWith("stopped on SIGTERM: the calls in progress finished in ");
  ASSERT_EQ(stopped.size(), 1u) << server_.Log();
  const std::size_t figure = stopped[0].find("finished in ") + std::strlen("finished in ");
  EXPECT_GT(std::atol(stopped[0].c_str() + figure), 0) << stopped[0];
}

// A request's deadline bounds what the client sends and takes, never the
// call: one that runs longer than the 10 s a request has is still answered.
TEST_F(ConnectionTest, ACallLongerThanARequestsDeadlineIsAnswered) {
  // 11,000 ms is one second past the 10 s limit, so a deadline that also covered the call would
  // cut this one off.
  StartServer(kServerTestModule);
  auto client = AdminClient();
  const Reply reply = client->Call("ZEVO.Test.Server", "1", "sleep", R"({"ms":11000})");
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, R"({"success":true,"data":{"ms":11000}})");
}

TEST_F(ConnectionTest, SigintStopsTheServerToo) {
  StartServer();
  ASSERT_EQ(AdminClient()->Get("/api/list").status, 200);
  // Sent straight to the process. An exit status of 0 means the server handled the signal, since
  // SIGINT's default action would kill it instead.
  ASSERT_EQ(kill(server_.pid(), SIGINT), 0);
  EXPECT_EQ(server_.WaitForExit(), 0) << server_.Log();
}

TEST_F(ConnectionTest, AClientThatStopsHalfwayHoldsNobodyUpAndIsClosed) {
  StartServer();
  // Half a request, then nothing: the connection waits for more.
  RawConnection stalled(server_.port());
  ASSERT_TRUE(stalled.ok());
  // The header promises 100 bytes and the body brings 8, so the server is left waiting for the
  // other 92.
  ASSERT_TRUE(stalled.Send(
      "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 100\r\n\r\n{\"user\":"));
  RawConnection silent(server_.port());  // connects and never sends a byte
  ASSERT_TRUE(silent.ok());

  // Meanwhile others are served at once, many times over.
  auto client = AdminClient();
  // 1 + i % 3 goes through API versions 1, 2, 3, 1 and so on. The health request comes from a new
  // client each round, so new connections are tried as well as the logged-in one.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(client->Smb(1 + i % 3, "get").status, 200) << i;
    ASSERT_EQ(Client()->Get("/api/health").status, 200) << i;
  }
  // Nothing sent for 10 s: both are closed (generously bounded).
  EXPECT_TRUE(stalled.ClosedByServerWithin(std::chrono::seconds(40)));
  // Both connections fell silent before the loop, so their idle times overlap and this wait
  // normally adds little to the one before.
  EXPECT_TRUE(silent.ClosedByServerWithin(std::chrono::seconds(40)));
  // The one line is AdminClient's own login; a second would mean that the unfinished body had been
  // treated as a login.
  EXPECT_EQ(LogLinesWith("login of").size(), 1u) << "the half login never ran: " << server_.Log();
}

TEST_F(ConnectionTest, UnderTlsTheServerSpeaksHttpsAndTheCookieIsSecure) {
  StartTlsServer();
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
  EXPECT_EQ(login->get_header_value("Strict-Transport-Security"), "max-age=31536000");
  const Json::Value token = ParseJson(login->body)["data"]["csrf_token"];
  const httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))},
                                 {"X-CSRF-Token", token.asString()}};
  const auto get = tls.Post("/api/call/ZEVO.Core.FileServ.SMB/3/get", session, "", "application/json");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(ParseJson(get->body)["success"], true) << get->body;

  // Plain HTTP on the TLS port: a 400 page that says to use https://, then
  // the connection ends; TLS on the same port is unharmed (the calls below).
  const Reply plain = Client()->Get("/api/health");
  EXPECT_EQ(plain.status, 400);
  EXPECT_NE(plain.body.find("open the same address with <strong>https://</strong>"), std::string::npos)
      << plain.body;
  EXPECT_EQ(plain.Header("Content-Security-Policy"), "default-src 'none'");
  const auto afterPlain = tls.Get("/api/health");
  ASSERT_TRUE(afterPlain);
  EXPECT_EQ(afterPlain->status, 200);

  // TLS 1.3, and TLS 1.2 with ECDHE and AEAD only.
  const struct {
    std::vector<std::string> args;
    bool accepted;
  } handshakes[] = {
      {{"-tls1_3"}, true},
      {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, true},
      {{"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"}, true},
      {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, false},
      {{"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-SHA384"}, false},
      {{"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false},
      {{"-tls1_1"}, false},
  };
  for (const auto& handshake : handshakes) {
    std::vector<std::string> argv{"/usr/bin/openssl", "s_client", "-connect",
                                  "127.0.0.1:" + std::to_string(server_.port())};
    argv.insert(argv.end(), handshake.args.begin(), handshake.args.end());
    const ProcessResult ran = RunProcess(argv);
    const bool agreed = ran.out.find("Cipher is (NONE)") == std::string::npos &&
                        ran.out.find("Cipher is ") != std::string::npos;
    EXPECT_EQ(agreed, handshake.accepted) << handshake.args.back() << ": " << ran.out.substr(0, 600);
  }
}

TEST_F(ConnectionTest, AnIpv6AddressIsWrittenInBrackets) {
  ServerProcess server;
  std::string error;
  // Port 0 lets the system choose a free port, which port() then reports. A failed start skips the
  // test, as a machine may lack IPv6 loopback.
  if (!server.Start({ZEVO_TEST_SERVER, "--listen", "[::1]:0"}, {}, &error)) {
    GTEST_SKIP() << "no IPv6 loopback here: " << error;
  }
  EXPECT_EQ(server.listeningLine(), "listening on http://[::1]:" + std::to_string(server.port()));
  // The client takes the bare address; brackets belong to the URL form, where they part the
  // address from the port.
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
  // Each case gets a new process and must fail to start with its own message, so a refusal for
  // some other reason does not pass. 70000 exceeds the highest port, 65535, and in ::1:0 nothing
  // marks where the address ends and the port begins.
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
