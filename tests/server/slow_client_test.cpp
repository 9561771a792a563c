// Slow clients hold nobody up: connections that send part of a request and
// then a byte now and then are closed by their deadline however long they
// keep trickling, while a fresh connection and a logged-in client are
// answered meanwhile.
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
using SlowClientTest = ServerTest;

constexpr size_t kSlowConnections = 256;
constexpr size_t kPerSourceAddress = 32;  // the server's limit from one address
constexpr auto kTrickleInterval = std::chrono::seconds(2);

// Half trickle their headers, half their body after whole headers.
std::string SlowStart(size_t i) {
  if (i % 2 == 0) return "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  return "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: 1000\r\n\r\n{\"user\":\"";
}

TEST_F(SlowClientTest, TricklingConnectionsAreClosedByTheirDeadlineAndLockNobodyOut) {
  AllowOpenFiles(kSlowConnections + 256);
  StartServer();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (size_t i = 0; i < kSlowConnections; ++i) {
    const std::string source = "127.0.0." + std::to_string(2 + i / kPerSourceAddress);
    slow.push_back(std::make_unique<RawConnection>(server_.port(), source));
    ASSERT_TRUE(slow.back()->ok()) << i;
    ASSERT_TRUE(slow.back()->Send(SlowStart(i))) << i;
  }
  // One byte every 2 s on each, for as long as the server takes them.
  std::atomic<bool> done{false};
  std::vector<bool> open(kSlowConnections, true);
  std::thread trickle([&] {
    while (!done) {
      for (size_t i = 0; i < kSlowConnections; ++i) {
        if (open[i] && !slow[i]->Send("a")) open[i] = false;
      }
      const Clock::time_point next = Clock::now() + kTrickleInterval;
      while (!done && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Meanwhile a fresh connection and a logged-in client are answered.
  const Reply health = Client()->Get("/api/health");
  EXPECT_EQ(health.status, 200) << health.body;
  auto admin = AdminClient();
  const Reply get = admin->Smb(3, "get");
  EXPECT_EQ(get.status, 200) << get.body;

  // Every slow one ends, though it never stopped sending: 10 s for the
  // headers and 10 s more for a body (bounded generously for a loaded machine).
  size_t closed = 0;
  for (auto& connection : slow) {
    if (connection->ClosedByServerWithin(std::chrono::seconds(60))) ++closed;
  }
  done = true;
  trickle.join();
  EXPECT_EQ(closed, kSlowConnections);
  EXPECT_TRUE(LogLinesWith("login of").size() == 1u) << "no trickled login ran: " << server_.Log();
  EXPECT_EQ(Client()->Get("/api/health").status, 200);
}

}  // namespace
}  // namespace zevo::test
