// A crowd in the administrator's own /24 that sends whole login heads and
// then trickles their bodies, reconnecting whenever it is closed, fills the
// network's share: the administrator's new connections still get in, and
// its keep-alive connection with a session is never the one closed.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCrowdAddresses = 4;
constexpr int kEachAddress = 32;  // the server's bound from one address
constexpr int kRounds = 10;

constexpr char kSlowLoginHead[] =
    "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Content-Length: 60000\r\n\r\n{";

class SlowBodyCrowdTest : public ServerTest {
 protected:
  // 128 connections from 127.0.0.2 to .5, each reopened when the server closes it.
  void StartCrowd() {
    AllowOpenFiles(kCrowdAddresses * kEachAddress + 256);
    for (int address = 0; address < kCrowdAddresses; ++address) {
      crowd_.emplace_back([this, address] {
        const std::string source = "127.0.0." + std::to_string(2 + address);
        std::vector<std::unique_ptr<RawConnection>> open(kEachAddress);
        while (!done_) {
          for (auto& connection : open) {
            if (connection && connection->Send("a")) continue;
            connection = std::make_unique<RawConnection>(server_.port(), source);
            if (connection->ok()) (void)connection->Send(kSlowLoginHead);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    }
  }
  void TearDown() override {
    done_ = true;
    for (std::thread& thread : crowd_) thread.join();
    ServerTest::TearDown();
  }

  std::atomic<bool> done_{false};
  std::vector<std::thread> crowd_;
};

TEST_F(SlowBodyCrowdTest, TheAdministratorGetsInAndKeepsItsConnection) {
  // The kept connection waits while the crowd fills up: longer, on a busy
  // machine, than the 10 s an idle connection is kept. The crowd's bodies
  // keep their own 2 s.
  StartServer(kSmbModule, {}, kPatientServer);
  auto admin = AdminClient();
  RawConnection kept(server_.port(), "127.0.0.1");
  ASSERT_TRUE(kept.ok());
  const std::string sessionGet =
      "GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + admin->cookie + "\r\n\r\n";
  ASSERT_TRUE(kept.Send(sessionGet));
  ASSERT_EQ(StatusCodes(kept.ReadReplies(1)), std::vector<int>{200});

  StartCrowd();
  // Until the crowd holds the network's share (it then makes room among
  // its own at every reconnect).
  const Clock::time_point full = Clock::now() + std::chrono::seconds(60);
  while (LogLinesWith("to make room for new ones").empty() && Clock::now() < full) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(LogLinesWith("to make room for new ones").empty()) << server_.Log();

  for (int round = 0; round < kRounds; ++round) {
    auto fresh = Client();
    const Reply login = fresh->Login("admin", "admin-password");
    EXPECT_EQ(login.status, 200) << round << ": " << login.body;
    EXPECT_EQ(admin->Get("/api/session").status, 200) << round << ": a new connection";
    ASSERT_TRUE(kept.Send(sessionGet)) << round << ": the kept connection was closed";
    EXPECT_EQ(StatusCodes(kept.ReadReplies(1)), std::vector<int>{200}) << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

}  // namespace
}  // namespace zevo::test
