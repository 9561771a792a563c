// A crowd of 400 addresses logging in with random names for 10 s keeps the
// log readable: a few hundred lines at most (PAM's lines of the summed
// refusals left out), and the administrator's login and call in the
// middle each have their line.
#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/login_from.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using Clock = std::chrono::steady_clock;
using LogFloodTest = ServerTest;

constexpr int kAddresses = 400;
constexpr int kThreads = 40;  // each logs in from 10 addresses in turn
constexpr auto kCrowdTime = std::chrono::seconds(10);
constexpr size_t kMostLines = 300;

size_t LinesOf(const std::string& log) {
  size_t lines = 0;
  for (const char c : log) lines += c == '\n';
  return lines;
}

TEST_F(LogFloodTest, FourHundredAddressesWriteAFewHundredLinesAndTheCallIsLogged) {
  StartServer();
  const size_t before = LinesOf(server_.Log());
  std::atomic<bool> crowding{true};
  std::atomic<long> sent{0};
  std::vector<std::thread> crowd;
  for (int thread = 0; thread < kThreads; ++thread) {
    crowd.emplace_back([this, thread, &crowding, &sent] {
      for (long i = 0; crowding; ++i) {
        const int address = thread + kThreads * static_cast<int>(i % (kAddresses / kThreads));
        const std::string from =
            "127.0." + std::to_string(20 + address / 200) + "." + std::to_string(2 + address % 200);
        (void)LoginFrom(server_.port(), from, "guess" + std::to_string(thread) + "x" +
                                                 std::to_string(i), "guess");
        ++sent;
      }
    });
  }
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < kCrowdTime / 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto admin = AdminClient();
  const Reply set = admin->Smb(3, "set", R"({"enable_samba":false,"enable_dirsort":true,"enable_msdfs":true})");
  EXPECT_EQ(set.status, 200) << set.body;
  // 10 s, and until every address was refused once at least (a slow machine
  // may need longer).
  while ((Clock::now() - start < kCrowdTime || sent < kAddresses) &&
         Clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  crowding = false;
  for (std::thread& one : crowd) one.join();
  ASSERT_EQ(server_.Stop(), 0);

  const std::string log = server_.Log();
  const size_t written = LinesOf(log) - before;
  EXPECT_GE(sent, kAddresses);
  EXPECT_LE(written, kMostLines) << sent << " logins sent\n" << log;
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.0.1: accepted").size(), 1u);
  EXPECT_EQ(LogLinesWith("call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: success")
                .size(),
            1u)
      << log;
  EXPECT_FALSE(LogLinesWith("logins refused beyond their own lines").empty()) << log;
  std::printf("%ld logins sent, %zu lines written\n", sent.load(), written);
}

}  // namespace
}  // namespace zevo::test
