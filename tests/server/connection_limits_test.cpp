// How many connections the server takes: at most 32 from one address, 128
// from one /24, 1,024 in all, room made by closing the oldest connection
// that has sent no request; refusals logged once a minute with their count
// and addresses; one server per port; a stop that does not wait for idle
// connections.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"
#include "tests/support/process.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;
using ConnectionLimitsTest = ServerTest;

constexpr size_t kPerAddress = 32;
constexpr size_t kPerNetwork = 128;

constexpr char kHealth[] = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A connection from `source` that the server took: one health answered on
// it, and it stays open (keep-alive).
std::unique_ptr<RawConnection> Served(int port, const std::string& source) {
  auto connection = std::make_unique<RawConnection>(port, source);
  if (!connection->ok() || !connection->Send(kHealth)) return nullptr;
  if (StatusCodes(connection->ReadReplies(1)) != std::vector<int>{200}) return nullptr;
  return connection;
}

// A connection the server refused: closed without an answer.
bool Refused(int port, const std::string& source) {
  RawConnection connection(port, source);
  if (!connection.ok()) return true;
  (void)connection.Send(kHealth);
  return connection.ReadReplies(1).empty() && connection.ClosedByServerWithin(std::chrono::seconds(30));
}

std::string Source(size_t i) { return "127.0.0." + std::to_string(2 + i / kPerAddress); }

// Whether the server still answers on `connection`.
bool StillServed(RawConnection& connection) {
  return connection.Send(kHealth) && StatusCodes(connection.ReadReplies(1)) == std::vector<int>{200};
}

TEST_F(ConnectionLimitsTest, ThirtyTwoFromOneAddressThenRefusalsLoggedOnce) {
  StartServer(kSmbModule, {}, kPatientServer);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (size_t i = 0; i < kPerAddress; ++i) {
    held.push_back(Served(server_.port(), "127.0.0.2"));
    ASSERT_NE(held.back(), nullptr) << i;
  }
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Refused(server_.port(), "127.0.0.2")) << i;
  // Another address is served, and so is this one once a connection ends.
  EXPECT_NE(Served(server_.port(), "127.0.0.3"), nullptr);
  held.pop_back();
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  std::unique_ptr<RawConnection> again;
  while (!again && Clock::now() < deadline) again = Served(server_.port(), "127.0.0.2");
  EXPECT_NE(again, nullptr);
  // One line for the first refusal; the next four wait for the minute to pass.
  const std::vector<std::string> logged = LogLinesWith("refused 1 new connection over the limits");
  ASSERT_EQ(logged.size(), 1u) << server_.Log();
  EXPECT_NE(logged[0].find("from 127.0.0.2 (1)"), std::string::npos) << logged[0];
  EXPECT_EQ(LogLinesWith("new connection").size(), 1u) << server_.Log();
}

// One /24 takes 128 connections at most: past that it makes room among its
// own, and never closes another network's.
TEST_F(ConnectionLimitsTest, OneNetworkMakesRoomAmongItsOwnConnections) {
  StartServer(kSmbModule, {}, kPatientServer);
  auto other = Served(server_.port(), "127.9.0.2");  // the oldest of all
  ASSERT_NE(other, nullptr);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (size_t i = 0; i < kPerNetwork + 32; ++i) {
    const std::string source = "127.0.0." + std::to_string(2 + i / kPerAddress);
    held.push_back(Served(server_.port(), source));
    ASSERT_NE(held.back(), nullptr) << i;
  }
  EXPECT_TRUE(held.front()->ClosedByServerWithin(std::chrono::seconds(30)));
  EXPECT_TRUE(StillServed(*other)) << "another /24's connection stays";
}

// 40 addresses, each of a /24 of its own, open 30 silent connections each:
// more than the table holds. The administrator still logs in and calls,
// over HTTP and over TLS (where a silent socket never even starts its
// handshake).
class SilentCrowdTest : public ConnectionLimitsTest {
 protected:
  static constexpr int kAddresses = 40;
  static constexpr int kSilentEach = 30;

  void Crowd() {
    AllowOpenFiles(kAddresses * kSilentEach + 256);
    for (int address = 0; address < kAddresses; ++address) {
      for (int i = 0; i < kSilentEach; ++i) {
        silent_.push_back(std::make_unique<RawConnection>(
            server_.port(), "127." + std::to_string(10 + address) + ".0.2"));
      }
    }
  }
  void ExpectAllClosed() {
    for (auto& connection : silent_) {
      EXPECT_TRUE(connection->ClosedByServerWithin(std::chrono::seconds(30)));
    }
  }
  std::vector<std::unique_ptr<RawConnection>> silent_;
};

TEST_F(SilentCrowdTest, OverHttpTheAdministratorStillGetsIn) {
  StartServer();
  Crowd();
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto admin = Client();
    const Reply login = admin->Login("admin", "admin-password");
    ASSERT_EQ(login.status, 200) << attempt << ": " << login.body;
    EXPECT_EQ(admin->Smb(3, "get").status, 200) << attempt;
  }
  ExpectAllClosed();
}

TEST_F(SilentCrowdTest, OverTlsTheAdministratorStillGetsIn) {
  StartTlsServer();
  Crowd();
  for (int attempt = 0; attempt < 5; ++attempt) {
    httplib::SSLClient tls("127.0.0.1", server_.port());
    tls.enable_server_certificate_verification(false);
    tls.set_read_timeout(60, 0);
    const auto login = tls.Post("/api/login", R"({"user":"admin","password":"admin-password"})",
                                "application/json");
    ASSERT_TRUE(login) << attempt << ": no reply";
    EXPECT_EQ(login->status, 200) << attempt << ": " << login->body;
  }
  ExpectAllClosed();
}

TEST_F(ConnectionLimitsTest, ASecondServerOnAPortInUseStopsAtOnce) {
  StartServer();
  const std::string listen = "127.0.0.1:" + std::to_string(server_.port());
  ServerProcess second;
  std::string error;
  EXPECT_FALSE(second.Start({ZEVO_TEST_SERVER, "--root", tree_, "--listen", listen}, {}, &error));
  EXPECT_EQ(second.WaitForExit(), 2);
  EXPECT_NE(error.find("cannot listen on " + listen + ": address already in use"),
            std::string::npos)
      << error;
  // The first still has every connection.
  auto client = AdminClient();
  EXPECT_EQ(client->Smb(3, "get").status, 200);
}

TEST_F(ConnectionLimitsTest, AStopDoesNotWaitForIdleKeepAliveConnections) {
  StartServer(kSmbModule, {}, kPatientServer);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (size_t i = 0; i < 64; ++i) {
    idle.push_back(Served(server_.port(), Source(i)));
    ASSERT_NE(idle.back(), nullptr) << i;
  }
  const Clock::time_point stop = Clock::now();
  server_.SignalStop();
  for (auto& connection : idle) EXPECT_TRUE(connection->ClosedByServerWithin(std::chrono::seconds(30)));
  EXPECT_EQ(server_.WaitForExit(), 0) << server_.Log();
  // Idle connections would otherwise close only at their 300 s timeout.
  EXPECT_LT(Clock::now() - stop, std::chrono::seconds(120)) << "the stop waited for idle connections";
}

}  // namespace
}  // namespace zevo::test
