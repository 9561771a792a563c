// A long run of every kind of request, then a graceful stop. In the
// sanitizer build the server is built with LeakSanitizer, which makes its
// exit code non-zero when anything it allocated was not freed, so the exit
// code 0 that TearDown demands is also the leak check.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using LongRunTest = ServerTest;

constexpr int kClients = 4;
constexpr int kRounds = 150;

// The login of a round. The clients share one address, of which the server
// checks two logins at once: a deferred one is sent again, as a browser
// would, once the others have had their answer. The refused ones are of a
// name of their own each time, so that the failures never add up to a
// lockout or a slowed name: the throttle is not tested here.
Reply LoginOfRound(ApiClient& client, int round) {
  const bool refused = round % 10 == 0;
  Reply reply;
  for (int attempt = 0; attempt < 2000; ++attempt) {  // 10 s: only a fault lasts that long
    reply = refused ? client.Login("nobody-" + std::to_string(round), "wrong")
                    : client.Login("admin", "admin-password");
    if (reply.status != 429) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return reply;
}

// One round of a client's requests: a login, calls, refusals and pages.
void RunRound(int port, int round, std::vector<std::string>* faults) {
  ApiClient client(port);
  auto expect = [faults, round](const Reply& reply, int status, const char* what) {
    if (reply.status != status) {
      faults->push_back("round " + std::to_string(round) + " " + what + ": " +
                        std::to_string(reply.status) + " " + reply.body);
    }
  };
  expect(LoginOfRound(client, round), round % 10 == 0 ? 401 : 200, "login");
  if (round % 10 == 0) return;
  expect(client.Smb(1 + round % 3, "get"), 200, "get");
  expect(client.Smb(3, "set", round % 2 ? R"({"enable_samba":false,"enable_dirsort":true})"
                                        : R"({"enable_samba":false,"enable_dirsort":false})"),
         200, "set");
  expect(client.Smb(3, "set", "not json"), 400, "bad body");
  expect(client.Smb(9, "get"), 404, "no row");
  expect(client.Get("/api/list"), 200, "list");
  expect(client.Get("/"), 200, "page");
  expect(client.Get("/api/health"), 200, "health");
  const std::string token = client.csrfToken;
  client.csrfToken = "forged";
  expect(client.Smb(3, "get"), 403, "forged token");
  client.csrfToken = token;
  expect(client.Post("/api/logout", ""), 200, "logout");
  expect(client.Smb(3, "get"), 401, "after logout");
}

TEST_F(LongRunTest, ThousandsOfRequestsThenAStopLeaveNothingBehind) {
  StartServer();
  std::vector<std::vector<std::string>> faults(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([this, c, &faults] {
      for (int round = c; round < kRounds * kClients; round += kClients) {
        RunRound(server_.port(), round, &faults[c]);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (const auto& clientFaults : faults) EXPECT_EQ(clientFaults, std::vector<std::string>());
  EXPECT_EQ(server_.Stop(), 0) << "a leak or a crash: " << server_.Log();
}

}  // namespace
}  // namespace zevo::test
