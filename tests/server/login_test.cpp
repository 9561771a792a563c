// Logging in and out: who may, what the cookie says, how failures are
// slowed down, when sessions end.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/login_from.h"
#include "tests/server/test_accounts.h"

#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using LoginTest = ServerTest;

TEST_F(LoginTest, AnAdministratorGetsASessionAndACsrfToken) {
  StartServer();
  auto client = Client();
  const Reply reply = client->Login("admin", "admin-password");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json["success"], true);
  EXPECT_EQ(reply.json["data"]["user"], "admin");
  const std::string token = reply.json["data"]["csrf_token"].asString();
  EXPECT_GE(token.size(), 32u) << "at least 128 bits";
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
  EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
  EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(reply.Header("Referrer-Policy"), "no-referrer");

  const std::string cookie = reply.Header("Set-Cookie");
  const std::string id = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
  EXPECT_EQ(cookie.rfind("zevo_session=", 0), 0u) << cookie;
  EXPECT_GE(id.size(), 32u) << "at least 128 bits: " << cookie;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << cookie;
  for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"}) {
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute << " in " << cookie;
  }
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "no Secure without TLS: " << cookie;

  // Two logins never share an id or a token.
  auto other = Client();
  ASSERT_EQ(other->Login("admin", "admin-password").status, 200);
  EXPECT_NE(other->cookie, client->cookie);
  EXPECT_NE(other->csrfToken, client->csrfToken);

  EXPECT_EQ(client->Get("/api/list").status, 200);
  // Neither the password nor the session id is ever logged.
  EXPECT_EQ(server_.Log().find("admin-password"), std::string::npos) << server_.Log();
  EXPECT_EQ(server_.Log().find(id), std::string::npos) << server_.Log();
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.0.1: accepted").size(), 2u) << server_.Log();
}

TEST_F(LoginTest, AWrongUserAndAWrongPasswordLookTheSame) {
  StartServer();
  auto client = Client();
  const Reply wrongPassword = client->Login("admin", "not-the-password");
  const Reply noSuchUser = client->Login("nobody-here", "admin-password");
  EXPECT_EQ(wrongPassword.status, 401);
  EXPECT_EQ(noSuchUser.status, 401);
  EXPECT_EQ(wrongPassword.body, noSuchUser.body);
  const Reply longName = client->Login(std::string(300, 'a'), "admin-password");
  EXPECT_EQ(longName.status, 401);
  EXPECT_EQ(longName.body, noSuchUser.body);
  EXPECT_EQ(wrongPassword.json["success"], false);
  EXPECT_EQ(wrongPassword.Header("Set-Cookie"), "");
  EXPECT_EQ(server_.Log().find("not-the-password"), std::string::npos) << server_.Log();
}

// Refused as a wrong password is, so that the reply never confirms the
// password of an account that may not administer; only the log says why.
TEST_F(LoginTest, AnAccountOutsideTheAdministratorsIsRefusedAsAWrongPassword) {
  StartServer();
  auto client = Client();
  const Reply reply = client->Login("operator", "operator-password");
  const Reply wrong = client->Login("operator", "not-the-password");
  EXPECT_EQ(reply.status, 401) << reply.body;
  EXPECT_EQ(reply.body, wrong.body);
  EXPECT_EQ(reply.Header("Set-Cookie"), "");
  EXPECT_EQ(LogLinesWith("login of operator from 127.0.0.1: refused, right password but not an "
                         "administrator").size(),
            1u)
      << server_.Log();
  EXPECT_EQ(LogLinesWith("login of operator from 127.0.0.1: refused, wrong name or password")
                .size(),
            1u)
      << server_.Log();
}

TEST_F(LoginTest, MalformedLoginsAreRefused) {
  StartServer();
  auto client = Client();
  const struct {
    const char* body;
    const char* contentType;
    int status;
  } cases[] = {
      {"{\"user\":\"admin\"}", "application/json", 400},
      {"{\"user\":1,\"password\":\"x\"}", "application/json", 400},
      {"[\"admin\",\"admin-password\"]", "application/json", 400},
      {"{\"user\":\"admin\",\"password\":\"admin-password\"", "application/json", 400},
      {"{\"user\":\"admin\" /*c*/,\"password\":\"admin-password\"}", "application/json", 400},
      {"{\"user\":\"admin\" //c\n,\"password\":\"admin-password\"}", "application/json", 400},
      {"\xEF\xBB\xBF{\"user\":\"admin\",\"password\":\"admin-password\"}", "application/json",
       400},
      {"user=admin&password=admin-password", "application/x-www-form-urlencoded", 415},
  };
  for (const auto& c : cases) {
    const Reply reply = client->Post("/api/login", c.body, c.contentType);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.json["success"], false) << c.body;
    EXPECT_TRUE(reply.json["error"]["reason"].isString()) << c.body;
  }
}

TEST_F(LoginTest, FiveFailuresLockTheNameOutWithoutCheckingThePassword) {
  // Long enough that a busy machine still asks again within it.
  StartServer(kSmbModule, {"ZEVO_LOGIN_LOCKOUT_SECONDS=5"});
  auto client = Client();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client->Login("admin", "guess").status, 401) << i;

  // Locked: even the right password is not looked at.
  const Reply locked = client->Login("admin", "admin-password");
  EXPECT_EQ(locked.status, 429) << locked.body;
  const int retryAfter = std::stoi(locked.Header("Retry-After"));
  EXPECT_GE(retryAfter, 1);
  EXPECT_LE(retryAfter, 5);
  EXPECT_EQ(locked.json["error"]["retry_after"], retryAfter);
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.0.1: throttled").size(), 1u) << server_.Log();
  // Another name is not locked, and no session came of the refusal.
  EXPECT_EQ(locked.Header("Set-Cookie"), "");
  EXPECT_EQ(client->Login("backup", "backup-password").status, 200);

  // Retry-After is whole seconds, rounded up: the lockout has ended by then.
  std::this_thread::sleep_for(std::chrono::seconds(retryAfter) + std::chrono::milliseconds(100));
  EXPECT_EQ(client->Login("admin", "admin-password").status, 200);
}

TEST_F(LoginTest, FailuresOutsideTheWindowAreForgotten) {
  StartServer(kSmbModule, {"ZEVO_LOGIN_WINDOW_SECONDS=1"});
  auto client = Client();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(client->Login("admin", "guess").status, 401);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(client->Login("admin", "guess").status, 401) << "the fifth, but alone in its window";
  EXPECT_EQ(client->Login("admin", "admin-password").status, 200);
}

// Guessing from one address locks the name out for that address alone:
// the administrator's right password from another still logs in.
TEST_F(LoginTest, AGuesserLocksOutOnlyItsOwnAddress) {
  StartServer();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LoginFrom(server_.port(), "127.0.0.2", "admin", "guess").status, 401) << i;
  }
  EXPECT_EQ(LoginFrom(server_.port(), "127.0.0.2", "admin", "admin-password").status, 429);
  const Reply admin = LoginFrom(server_.port(), "127.0.0.3", "admin", "admin-password");
  EXPECT_EQ(admin.status, 200) << admin.body;
  // Its success clears nothing of the guesser's count.
  EXPECT_EQ(LoginFrom(server_.port(), "127.0.0.2", "admin", "guess").status, 429);
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.0.3: accepted").size(), 1u) << server_.Log();
}

// Past 20 failures of a name from all addresses within the window, a
// stranger's check of it waits its turn (one each 15 s); the administrator
// logging in again where it did before, or from a browser that holds its
// session, is never held back.
TEST_F(LoginTest, GuessesFromManyAddressesSpaceTheNameButNeverKeepTheAdministratorOut) {
  StartServer();
  ASSERT_EQ(LoginFrom(server_.port(), "127.0.1.98", "admin", "admin-password").status, 200);
  auto holder = AdminClient();  // a browser with a session, about to log in anew
  for (int i = 0; i < 20; ++i) {
    const std::string address = "127.0.1." + std::to_string(10 + i / 4);  // 4 each: none locked
    EXPECT_EQ(LoginFrom(server_.port(), address, "admin", "guess").status, 401) << address;
  }
  const Reply stranger = LoginFrom(server_.port(), "127.0.1.99", "admin", "admin-password");
  EXPECT_EQ(stranger.status, 429) << stranger.body;
  EXPECT_GE(stranger.json["error"]["retry_after"].asInt(), 1);
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.1.99: throttled, many failures of this name")
                .size(),
            1u)
      << server_.Log();
  const Reply known = LoginFrom(server_.port(), "127.0.1.98", "admin", "admin-password");
  EXPECT_EQ(known.status, 200) << known.body;
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.1.98: accepted, known").size(), 1u)
      << server_.Log();
  EXPECT_EQ(holder->Login("admin", "admin-password").status, 200);
  // Other names are not held back.
  EXPECT_EQ(LoginFrom(server_.port(), "127.0.1.99", "backup", "backup-password").status, 200);
}

// A crowd of wrong logins at throw-away names, two at a time from each of 8
// addresses, as fast as their replies come: each refusal waits out its 2 s
// without a check slot, so the administrator from an address of its own
// gets in every time.
TEST_F(LoginTest, ACrowdOfWrongLoginsNeverKeepsTheAdministratorOut) {
  StartServer(kSmbModule, {}, {"--login-refusal-ms", "2000"});
  std::atomic<bool> crowding{true};
  std::atomic<int> crowdReplies{0};
  std::vector<std::thread> crowd;
  for (int address = 0; address < 8; ++address) {
    for (int lane = 0; lane < 2; ++lane) {
      crowd.emplace_back([this, address, lane, &crowding, &crowdReplies] {
        for (int i = 0; crowding; ++i) {
          const std::string name =
              "x" + std::to_string(address) + "-" + std::to_string(lane) + "-" + std::to_string(i);
          (void)LoginFrom(server_.port(), "127.0.4." + std::to_string(10 + address), name, "guess");
          ++crowdReplies;
        }
      });
    }
  }
  while (crowdReplies < 16) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int attempt = 0; attempt < 10; ++attempt) {
    const Reply admin = LoginFrom(server_.port(), "127.0.4.99", "admin", "admin-password");
    EXPECT_EQ(admin.status, 200) << attempt << ": " << admin.body;
  }
  crowding = false;
  for (std::thread& one : crowd) one.join();
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.4.99: accepted").size(), 10u);
}

// Refusals, checked or not, have a few lines of their own per address a
// minute; the rest are summed, by network, in one line a minute (written
// at the latest when the server stops). Each address has its own lines.
TEST_F(LoginTest, RefusalsBeyondAFewLinesPerAddressAreSummed) {
  StartServer();
  const std::string longName(300, 'n');
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(LoginFrom(server_.port(), "127.0.0.4", longName, "x").status, 401) << i;
  }
  EXPECT_EQ(LoginFrom(server_.port(), "127.0.0.5", longName, "x").status, 401);
  const std::vector<std::string> lines = LogLinesWith(" from 127.0.0.4: ");
  ASSERT_EQ(lines.size(), 8u) << server_.Log();
  EXPECT_NE(lines[0].find("refused, no account has such a name"), std::string::npos) << lines[0];
  EXPECT_EQ(LogLinesWith(" from 127.0.0.5: ").size(), 1u) << server_.Log();
  ASSERT_EQ(server_.Stop(), 0);
  EXPECT_EQ(LogLinesWith(": 42 (0 checked, their PAM lines left out) from 1 addresses in 1 "
                         "networks: 127.0.0.0/24 (42 from 1 address)")
                .size(),
            1u)
      << server_.Log();
}

TEST_F(LoginTest, ABurstOfSlowLoginsLeavesTheWorkersToTheApi) {
  const std::string gate = tree_ + "/slow-logins-may-end";
  StartServer(kSmbModule, {std::string(kSlowLoginGate) + "=" + gate});  // 4 strangers' checks at once
  auto admin = AdminClient();
  // From addresses of their own, so that only the bound of all logins at
  // once holds them back, not the bounds of each address.
  constexpr int kLogins = 40;
  constexpr int kSlots = 4;
  std::atomic<int> refused{0};
  std::atomic<int> deferred{0};
  std::vector<std::string> others(kLogins);
  std::vector<std::thread> logins;
  for (int i = 0; i < kLogins; ++i) {
    logins.emplace_back([this, i, &refused, &deferred, &others] {
      const Reply reply = LoginFrom(server_.port(), "127.0.2." + std::to_string(10 + i),
                                    kSlowUserPrefix + std::to_string(i), "guess");
      if (reply.status == 401) {
        ++refused;
      } else if (reply.status == 429 && reply.json["error"]["retry_after"].asInt() > 0) {
        ++deferred;
      } else {
        others[static_cast<size_t>(i)] = std::to_string(reply.status) + " " + reply.body;
      }
    });
  }
  // Wait until every login but those in the slots has had its answer: the
  // slots are then full of slow checks, which end only once the gate opens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (deferred < kLogins - kSlots && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(deferred, kLogins - kSlots);
  // Answered while the slow logins still wait out their refusal.
  EXPECT_EQ(admin->Smb(3, "get").status, 200);
  EXPECT_EQ(refused, 0) << "the get waited for a login to end";
  // The strangers hold every slot of theirs: another stranger waits, and
  // the administrator, known here, is checked in a slot kept for it.
  const Reply stranger = LoginFrom(server_.port(), "127.0.2.200", "admin", "admin-password");
  EXPECT_EQ(stranger.status, 429) << stranger.body;
  const Reply known = LoginFrom(server_.port(), "127.0.0.1", "admin", "admin-password");
  EXPECT_EQ(known.status, 200) << known.body;
  std::ofstream(gate).put('\n');  // the slow checks may end now
  for (std::thread& login : logins) login.join();
  for (const std::string& other : others) EXPECT_EQ(other, "");
  EXPECT_EQ(refused, kSlots);
  EXPECT_EQ(deferred, kLogins - kSlots);
}

// Logins have threads of their own: with a single worker for the API, 32
// logins waiting out their refusal at once leave it to a logged-in get.
// (The logins come from another address than the get: 32 is also the most
// connections one address may hold.)
TEST_F(LoginTest, SlowRefusedLoginsTakeNoWorkerFromTheApi) {
  const std::string gate = tree_ + "/slow-logins-may-end";
  StartServer(kSmbModule, {std::string(kSlowLoginGate) + "=" + gate}, {"--workers", "1"});
  auto admin = AdminClient();
  constexpr int kLogins = 32;
  std::vector<std::unique_ptr<RawConnection>> logins;
  for (int i = 0; i < kLogins; ++i) {
    const std::string body =
        "{\"user\":\"" + std::string(kSlowUserPrefix) + std::to_string(i) + "\",\"password\":\"guess\"}";
    // Each from an address of its own: only the bound of all logins at once
    // holds them back, and each refusal has its own line.
    logins.push_back(std::make_unique<RawConnection>(server_.port(),
                                                     "127.0.3." + std::to_string(10 + i)));
    ASSERT_TRUE(logins.back()->Send(
        "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)) << i;
  }
  // Wait until the logins over the bound are told to come back: the others
  // are then all being checked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (LogLinesWith("too many logins at once").size() < kLogins - 4u &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(admin->Smb(3, "get").status, 200);
  EXPECT_EQ(LogLinesWith(": refused").size(), 0u) << "the get waited for a login: " << server_.Log();
  std::ofstream(gate).put('\n');  // the slow checks may end now
  int answered = 0;
  for (auto& login : logins) {
    const std::vector<int> codes = StatusCodes(login->ReadReplies(1));
    if (codes == std::vector<int>{401} || codes == std::vector<int>{429}) ++answered;
  }
  EXPECT_EQ(answered, kLogins);
}

TEST_F(LoginTest, LogoutEndsTheSession) {
  StartServer();
  auto client = AdminClient();
  const Reply logout = client->Post("/api/logout", "");
  EXPECT_EQ(logout.status, 200) << logout.body;
  EXPECT_NE(logout.Header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(client->Get("/api/list").status, 401);
  EXPECT_EQ(client->Smb(3, "get").status, 401);
}

TEST_F(LoginTest, SessionsEndAfterTheirIdleTime) {
  StartServer(kSmbModule, {"ZEVO_SESSION_IDLE_SECONDS=4"});
  auto client = AdminClient();
  // Each request starts the idle time anew: 6 s in all, past the idle time,
  // with 3 s to spare for each request's way on a busy machine...
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(client->Get("/api/list").status, 200) << i;
  }
  // ...and a pause longer than it ends the session.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  EXPECT_EQ(client->Get("/api/list").status, 401);
}

TEST_F(LoginTest, SessionsEndAfterTheirLifetimeHoweverBusy) {
  StartServer(kSmbModule, {"ZEVO_SESSION_MAX_SECONDS=6"});
  // The session begins between these two instants: busy requests until 3 s
  // after the first leave it 3 s for their way; the last one comes only once
  // it is surely past its 6 s.
  const auto beforeLogin = std::chrono::steady_clock::now();
  auto client = AdminClient();
  const auto afterLogin = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < beforeLogin + std::chrono::seconds(3)) {
    ASSERT_EQ(client->Get("/api/list").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_until(afterLogin + std::chrono::milliseconds(6500));
  EXPECT_EQ(client->Get("/api/list").status, 401);
}

TEST_F(LoginTest, TimeSettingsThatLengthenOrAreNotNumbersStopTheStart) {
  for (const char* setting : {"ZEVO_SESSION_IDLE_SECONDS=901", "ZEVO_SESSION_MAX_SECONDS=0",
                              "ZEVO_LOGIN_LOCKOUT_SECONDS=ten"}) {
    ServerProcess server;
    std::string error;
    EXPECT_FALSE(server.Start({ZEVO_TEST_SERVER, "--root", tree_, "--listen", "127.0.0.1:0"}, {setting}, &error))
        << setting;
    const std::string name = std::string(setting).substr(0, std::string(setting).find('='));
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zevo::test
