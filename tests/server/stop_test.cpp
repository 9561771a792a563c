// A stop under load: SIGTERM while gets, logins and new connections keep
// coming. The library must let the listening socket go before it closes,
// the calls in progress answer, and the server exits 0, every time.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using StopTest = ServerTest;

constexpr int kStops = 10;
constexpr char kHealth[] = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST_F(StopTest, StopsUnderLoadAllExitZero) {
  for (int stop = 0; stop < kStops; ++stop) {
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({ZEVO_TEST_SERVER, "--root", tree_, "--module", kSmbModule, "--listen",
                              "127.0.0.1:0", "--page-dir", tree_ + ".page", "--login-refusal-ms",
                              "300"},
                             {}, &error))
        << error;
    const int port = server.port();
    std::atomic<bool> loading{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> load;
    for (int i = 0; i < 3; ++i) {  // logged-in gets, one connection each
      load.emplace_back([port, &loading, &answered] {
        ApiClient client(port);
        if (client.Login("admin", "admin-password").status != 200) return;
        while (loading && client.Smb(3, "get").status == 200) ++answered;
      });
    }
    for (int i = 0; i < 3; ++i) {  // a new connection for each request
      load.emplace_back([port, i, &loading, &answered] {
        while (loading) {
          RawConnection connection(port, "127.0.0." + std::to_string(10 + i));
          if (!connection.ok() || !connection.Send(kHealth)) continue;
          if (StatusCodes(connection.ReadReplies(1, std::chrono::seconds(5))) ==
              std::vector<int>{200}) {
            ++answered;
          }
        }
      });
    }
    load.emplace_back([port, &loading] {  // wrong logins, held back in their delay
      for (int i = 0; loading; ++i) {
        ApiClient client(port);
        (void)client.Login("nobody-" + std::to_string(i), "wrong");
      }
    });
    while (answered < 50) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.SignalStop();
    const int code = server.WaitForExit();
    loading = false;
    for (std::thread& one : load) one.join();
    EXPECT_EQ(code, 0) << "stop " << stop << ": " << server.Log();
    if (code != 0) break;
  }
}

}  // namespace
}  // namespace zevo::test
