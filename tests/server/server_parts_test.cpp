// The server's parts that decide on their own, without a process: finding
// the session cookie among others, comparing tokens, the login throttle,
// slots and known logins, the summary of unchecked refusals, the account
// cache and the end of sessions whose password or membership went, and the
// bounds on the memory they may take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "base/server_log.h"
#include "server/http/client_network.h"
#include "server/http/connection_table.h"
#include "server/http/host_check.h"
#include "server/http/request_target.h"
#include "server/login/login_slots.h"
#include "server/login/login_throttle.h"
#include "server/login/account_cache.h"
#include "server/login/known_logins.h"
#include "server/login/shadow_fingerprint.h"
#include "server/login/random_token.h"
#include "server/login/refusal_summary.h"
#include "server/login/session_check.h"
#include "server/login/session_cookie.h"
#include "server/login/session_store.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace zevo::server {
namespace {

// The cookie's name must match whole: zevo_sessionx and x_zevo_session both contain it and still
// give no id. A missing cookie, one without '=' and one with nothing after it all give the same
// empty result, so a caller cannot tell them apart.
TEST(SessionCookieTest, TheSessionIsFoundAmongOtherCookiesAndOnlyByItsName) {
  const struct {
    const char* header;
    const char* id;
  } cases[] = {
      {"zevo_session=abc", "abc"},
      {"theme=dark; zevo_session=abc; lang=en", "abc"},
      {"theme=dark;zevo_session=abc", "abc"},
      {"zevo_sessionx=abc", ""},
      {"x_zevo_session=abc", ""},
      {"zevo_session", ""},
      {"zevo_session=", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionIdFromCookieHeader(c.header), c.id) << c.header;
}

// 64 lowercase hex digits of 4 bits each make the 256 bits.
TEST(RandomTokenTest, TokensAre256BitsOfHexAndCompareExactly) {
  const std::string a = RandomToken();
  const std::string b = RandomToken();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(TokensEqual(a, a));
  EXPECT_FALSE(TokensEqual(a, b));
  // A 63-character prefix must fail too: the comparison may not stop at the end of the shorter
  // token.
  EXPECT_FALSE(TokensEqual(a, a.substr(0, 63)));
  EXPECT_FALSE(TokensEqual(a, ""));
}

TEST(SessionStoreTest, OpeningMoreThanTheCapEndsTheOldestSession) {
  SessionStore store(std::chrono::seconds(60), std::chrono::seconds(60));
  Session session;
  const std::string first = store.Start("admin", "", &session);
  std::string last;
  for (int i = 0; i < 300; ++i) last = store.Start("admin", "", &session);
  EXPECT_FALSE(store.Use(first).has_value());
  ASSERT_TRUE(store.Use(last).has_value());
  EXPECT_EQ(store.Use(last)->csrfToken, session.csrfToken);
  store.End(last);
  EXPECT_FALSE(store.Use(last).has_value());
}

LoginThrottle::Limits TestLimits() {
  LoginThrottle::Limits limits;
  limits.pairFailures = 5;
  limits.window = std::chrono::seconds(300);
  limits.lockout = std::chrono::seconds(60);
  limits.nameFailures = 20;
  limits.nameSpacing = std::chrono::seconds(15);
  return limits;
}

// A failed check of `user` from `address`, begun and ended at `now`.
void Fail(LoginThrottle& throttle, const std::string& user, const std::string& address,
          LoginThrottle::Clock::time_point now = LoginThrottle::Clock::now(),
          bool known = false) {
  ASSERT_TRUE(throttle.Begin(user, address, known, now).admitted) << user << " from " << address;
  throttle.End(user, address, false, now);
}

bool Admits(LoginThrottle& throttle, const std::string& user, const std::string& address,
            LoginThrottle::Clock::time_point now = LoginThrottle::Clock::now(),
            bool known = false) {
  const LoginThrottle::Admission admission = throttle.Begin(user, address, known, now);
  if (admission.admitted) throttle.End(user, address, true, now);
  return admission.admitted;
}

TEST(LoginThrottleTest, FailuresLockOutTheNameFromThatAddressOnly) {
  LoginThrottle throttle(TestLimits());
  const auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 5; ++i) Fail(throttle, "admin", "192.0.2.1", now);
  const LoginThrottle::Admission locked = throttle.Begin("admin", "192.0.2.1", false, now);
  EXPECT_FALSE(locked.admitted);
  EXPECT_EQ(locked.retrySeconds, 60);
  // The administrator from elsewhere, and other names from there, go on.
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.2", now));
  EXPECT_TRUE(Admits(throttle, "backup", "192.0.2.1", now));
  // The lockout ends.
  EXPECT_FALSE(Admits(throttle, "admin", "192.0.2.1", now + std::chrono::seconds(59)));
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1", now + std::chrono::seconds(60)));
}

TEST(LoginThrottleTest, ChecksInFlightCountAsFailuresUntilTheyEnd) {
  LoginThrottle throttle(TestLimits());
  // Five guesses at once (known logins: a stranger's name waits for no
  // other check), none ended yet: a sixth is not checked.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(throttle.Begin("admin", "192.0.2.1", true).admitted) << i;
  }
  const LoginThrottle::Admission sixth = throttle.Begin("admin", "192.0.2.1", true);
  EXPECT_FALSE(sixth.admitted);
  EXPECT_EQ(sixth.refusal, LoginThrottle::Refusal::kPair);
  EXPECT_GT(sixth.retrySeconds, 0);
  // They fail: the pair is locked out, known or not.
  for (int i = 0; i < 5; ++i) throttle.End("admin", "192.0.2.1", false);
  EXPECT_EQ(throttle.Begin("admin", "192.0.2.1", true).retrySeconds, 60);
}

TEST(LoginThrottleTest, AStrangersCheckOfANameWaitsForNoOther) {
  LoginThrottle throttle(TestLimits());
  ASSERT_TRUE(throttle.Begin("admin", "192.0.2.1", false).admitted);
  const LoginThrottle::Admission second = throttle.Begin("admin", "192.0.2.2", false);
  EXPECT_FALSE(second.admitted);
  EXPECT_EQ(second.refusal, LoginThrottle::Refusal::kNameBusy);
  EXPECT_TRUE(Admits(throttle, "backup", "192.0.2.2")) << "another name is free";
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.3", LoginThrottle::Clock::now(), true))
      << "a known login is not held back";
  throttle.End("admin", "192.0.2.1", false);
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.2"));
}

TEST(LoginThrottleTest, ASuccessClearsTheFailuresOfItsOwnAddressOnly) {
  LoginThrottle throttle(TestLimits());
  for (int i = 0; i < 4; ++i) Fail(throttle, "admin", "192.0.2.1");
  for (int i = 0; i < 4; ++i) Fail(throttle, "admin", "192.0.2.66");
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1"));  // the administrator logs in
  // The guesser's count stands: one more locks it out.
  Fail(throttle, "admin", "192.0.2.66");
  EXPECT_FALSE(throttle.Begin("admin", "192.0.2.66", false).admitted);
  // The administrator's own count started afresh.
  for (int i = 0; i < 4; ++i) Fail(throttle, "admin", "192.0.2.1");
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1"));
}

// Past 20 failures of a name from everywhere, strangers' checks of it come
// 15 s apart at least: a few a minute. A known login goes through.
TEST(LoginThrottleTest, ManyFailuresFromManyAddressesSpaceTheNamesChecks) {
  LoginThrottle throttle(TestLimits());
  auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 19; ++i) Fail(throttle, "admin", "198.51.100." + std::to_string(i), now);
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1", now)) << "19 failures: not yet";
  Fail(throttle, "admin", "198.51.100.20", now);
  const LoginThrottle::Admission spaced = throttle.Begin("admin", "192.0.2.2", false, now);
  EXPECT_FALSE(spaced.admitted);
  EXPECT_EQ(spaced.refusal, LoginThrottle::Refusal::kNameSpaced);
  EXPECT_EQ(spaced.retrySeconds, 15);
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.3", now, true)) << "a known login";
  EXPECT_TRUE(Admits(throttle, "backup", "192.0.2.2", now)) << "other names are not spaced";
  // A guesser keeping it up gets one check each 15 s, whatever its addresses.
  int checks = 0;
  for (int second = 1; second <= 60; ++second) {
    for (int address = 0; address < 50; ++address) {
      const std::string from = "203.0.113." + std::to_string(address);
      const auto at = now + std::chrono::seconds(second);
      const LoginThrottle::Admission admission = throttle.Begin("admin", from, false, at);
      if (!admission.admitted) continue;
      ++checks;
      throttle.End("admin", from, false, at);
    }
  }
  EXPECT_LE(checks, 4);
  EXPECT_GE(checks, 3);
}

// The spaced checks of a name go round the networks that ask for it: a
// /24 of many guessing addresses takes its turn, and a client of another
// network asking now and then has the next check once it is due.
TEST(LoginThrottleTest, TheSpacedChecksOfANameAreSharedBetweenNetworks) {
  LoginThrottle throttle(TestLimits(), NetworkOf);
  const auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 20; ++i) Fail(throttle, "admin", "203.0.113." + std::to_string(i), now);
  int crowdChecks = 0;
  int otherChecks = 0;
  for (int second = 1; second <= 120; ++second) {
    const auto at = now + std::chrono::seconds(second);
    for (int address = 0; address < 50; ++address) {
      const std::string from = "203.0.113." + std::to_string(address);
      if (!throttle.Begin("admin", from, false, at).admitted) continue;
      ++crowdChecks;
      throttle.End("admin", from, false, at);
    }
    if (second % 5 == 0 && throttle.Begin("admin", "192.0.2.7", false, at).admitted) {
      ++otherChecks;
      throttle.End("admin", "192.0.2.7", false, at);
    }
  }
  EXPECT_GE(otherChecks, 3) << "about every other check";
  EXPECT_GE(crowdChecks, 3);
  EXPECT_LE(crowdChecks + otherChecks, 8) << "still one each 15 s";
}

TEST(LoginThrottleTest, GuessingAtManyNamesUnlocksNoneAndKeepsChecksInFlight) {
  LoginThrottle throttle(TestLimits());
  for (int i = 0; i < 5; ++i) Fail(throttle, "admin", "192.0.2.1");
  ASSERT_TRUE(throttle.Begin("backup", "192.0.2.1", true).admitted);  // stays in flight
  for (size_t i = 0; i < LoginThrottle::kMaxRecords + 10; ++i) {
    Fail(throttle, "name" + std::to_string(i), "192.0.2.1");
  }
  EXPECT_FALSE(throttle.Begin("admin", "192.0.2.1", false).admitted);
  // The check in flight still counts when it ends.
  const auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 3; ++i) Fail(throttle, "backup", "192.0.2.1", now, true);
  throttle.End("backup", "192.0.2.1", false);
  Fail(throttle, "backup", "192.0.2.1", now, true);
  EXPECT_FALSE(throttle.Begin("backup", "192.0.2.1", true).admitted);
}

TEST(LoginSlotsTest, AnAddressHoldsItsPlaceUntilItsReplyAndChecksKeepRoomForKnownLogins) {
  LoginSlots slots(LoginSlots::Sizes{2, 1, 2});
  const auto now = LoginSlots::Clock::now();
  ASSERT_TRUE(slots.EnterAddress("192.0.2.1", now));
  ASSERT_TRUE(slots.EnterAddress("192.0.2.1", now));
  EXPECT_FALSE(slots.EnterAddress("192.0.2.1", now)) << "two at once from one address";
  EXPECT_TRUE(slots.EnterAddress("192.0.2.2", now));
  // A login decided, its reply held for a while: the place stays taken.
  slots.LeaveAddress("192.0.2.1", now + std::chrono::hours(1));
  EXPECT_FALSE(slots.EnterAddress("192.0.2.1", now));
  slots.LeaveAddress("192.0.2.1", now);
  EXPECT_TRUE(slots.EnterAddress("192.0.2.1", now));
  EXPECT_TRUE(slots.EnterAddress("192.0.2.1", now + std::chrono::hours(2)))
      << "the held reply went out";

  EXPECT_TRUE(slots.TakeCheck(false));
  EXPECT_TRUE(slots.TakeCheck(false));
  EXPECT_FALSE(slots.TakeCheck(false)) << "strangers hold theirs";
  EXPECT_TRUE(slots.TakeCheck(true)) << "one more kept for a known login";
  EXPECT_FALSE(slots.TakeCheck(true));
  slots.GiveCheck();
  EXPECT_FALSE(slots.TakeCheck(false)) << "a stranger never takes the known logins' room";
  EXPECT_TRUE(slots.TakeCheck(true));
  for (int i = 0; i < 3; ++i) slots.GiveCheck();
  EXPECT_EQ(slots.checksRunning(), 0);
}

TEST(KnownLoginsTest, ASuccessMakesThePairKnownAndTheOldestGoFirst) {
  KnownLogins known;
  const auto now = KnownLogins::Clock::now();
  EXPECT_FALSE(known.Knows("admin", "192.0.2.1", now));
  known.Remember("admin", "192.0.2.1", now);
  EXPECT_TRUE(known.Knows("admin", "192.0.2.1", now));
  EXPECT_FALSE(known.Knows("admin", "192.0.2.2", now));
  EXPECT_FALSE(known.Knows("backup", "192.0.2.1", now));
  for (size_t i = 0; i < KnownLogins::kMaxPairs; ++i) {
    known.Remember("user" + std::to_string(i), "192.0.2.9", now + std::chrono::seconds(1));
  }
  EXPECT_FALSE(known.Knows("admin", "192.0.2.1", now)) << "the oldest made room";
  EXPECT_TRUE(known.Knows("user0", "192.0.2.9", now));
  EXPECT_FALSE(known.Knows("user0", "192.0.2.9", now + KnownLogins::kRemembered + std::chrono::hours(1)));
}

// Known logins outlive a restart: a second server reads what the first
// wrote, a file of mode 0600 that names neither the user nor the address.
// A file that is no such file, or one that cannot be written, leaves the
// logins in memory.
TEST(KnownLoginsTest, ThePairsAreKeptInAFileOfKeyedHashes) {
  test::TempFolder folder("zevo-known-logins");
  const std::string path = folder.File("known-logins");
  const auto now = KnownLogins::Clock::now();
  {
    KnownLogins first(path);
    first.Remember("admin", "192.0.2.1", now);
  }
  KnownLogins again(path);
  EXPECT_TRUE(again.Knows("admin", "192.0.2.1", now + std::chrono::hours(1)));
  EXPECT_FALSE(again.Knows("admin", "192.0.2.2", now));
  EXPECT_FALSE(again.Knows("admin", "192.0.2.1", now + KnownLogins::kRemembered));
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const std::string text = test::FileText(path);
  EXPECT_EQ(text.find("admin"), std::string::npos) << text;
  EXPECT_EQ(text.find("192.0.2.1"), std::string::npos) << text;
  EXPECT_EQ(access((path + ".new").c_str(), F_OK), -1) << "no temporary file left";

  for (const char* broken : {"garbage\n", "zevo-known-logins 1\nkey 12\n",
                             "zevo-known-logins 1\nkey 00\nbad line\n"}) {
    std::ofstream(path) << broken;
    KnownLogins afresh(path);
    EXPECT_FALSE(afresh.Knows("admin", "192.0.2.1", now)) << broken;
    afresh.Remember("admin", "192.0.2.9", now);
    EXPECT_TRUE(KnownLogins(path).Knows("admin", "192.0.2.9", now)) << "written anew";
  }
  KnownLogins unwritable(folder.File("missing/known-logins"));
  unwritable.Remember("admin", "192.0.2.1", now);
  EXPECT_TRUE(unwritable.Knows("admin", "192.0.2.1", now)) << "in memory still";
}

// Each address has a few lines of its own a minute, and the server a few
// dozen; the rest are one line a minute, by network.
TEST(RefusalSummaryTest, AFewLinesOfTheirOwnThenOneSumAMinuteByNetwork) {
  RefusalSummary summary;
  const auto now = RefusalSummary::Clock::now();
  int own = 0;
  for (int i = 0; i < 50; ++i) own += summary.Count("192.0.2.1", "192.0.2.0/24", true, now);
  EXPECT_EQ(own, RefusalSummary::kLinesPerAddress);
  EXPECT_TRUE(summary.Count("192.0.2.2", "192.0.2.0/24", false, now)) << "another address";
  EXPECT_EQ(summary.TakeSummary(now + std::chrono::seconds(59)), "") << "not yet due";
  // A crowd of 400 addresses: the server's lines run out.
  for (int i = 0; i < 400; ++i) {
    const std::string network = "198.51." + std::to_string(i / 200) + ".0/24";
    own += summary.Count("198.51." + std::to_string(i / 200) + "." + std::to_string(i % 200),
                         network, i % 2 == 0, now);
  }
  EXPECT_EQ(own + 1, RefusalSummary::kLinesPerInterval);
  const std::string line = summary.TakeSummary(now + std::chrono::seconds(60));
  // 9 + 51 lines of their own; 42 of 192.0.2.1 summed, and 349 of the crowd.
  EXPECT_NE(line.find(": 391 (216 checked, their PAM lines left out) from 350 addresses in 3 "
                      "networks: 198.51.1.0/24 (200 from 200 addresses), 198.51.0.0/24 (149 from "
                      "149 addresses), 192.0.2.0/24 (42 from 1 address)"),
            std::string::npos)
      << line;
  EXPECT_EQ(summary.TakeSummary(now + std::chrono::seconds(120)), "") << "taken";
  // The next interval has its lines again.
  EXPECT_TRUE(summary.Count("192.0.2.1", "192.0.2.0/24", true, now + std::chrono::seconds(61)));
}

// Account files of the test's own; each lookup counted, so that a test
// sees when the cache answered. Each test runs with the change
// notifications and with the files' stat alone.
class AccountCacheTest : public ::testing::TestWithParam<AccountCache::Signals> {
 protected:
  void SetUp() override {
    files_.passwd = folder_.File("passwd");
    files_.group = folder_.File("group");
    files_.shadow = folder_.File("shadow");
    files_.nsswitch = folder_.File("nsswitch.conf");
    Write(files_.passwd, "admin:x:1001:1001::/:/bin/sh\n");
    Write(files_.group, "administrators:x:1002:admin\n");
    Write(files_.shadow, "admin:$y$old:19700:0:99999:7:::\n");
    Write(files_.nsswitch, "passwd: files\ngroup: files\nshadow: files\n");
    // Older than a tick of the file times: the cache may trust the stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  static void Write(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    std::ofstream(temporary) << text;
    ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0) << path;
  }
  AccountCache MakeCache() {
    return AccountCache(
        files_,
        [this](const std::string&) {
          ++lookups_;
          return member_;
        },
        [this](const std::string&) { return shadow_; }, GetParam());
  }

  test::TempFolder folder_{"zevo-account-cache"};
  AccountFiles files_;
  int lookups_ = 0;
  bool member_ = true;
  ShadowState shadow_{"old"};
};

TEST_P(AccountCacheTest, AnAnswerIsKeptWhileTheFilesStayAsTheyWere) {
  AccountCache cache = MakeCache();
  EXPECT_TRUE(cache.Of("admin").administrator);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(cache.Of("admin").administrator);
  EXPECT_EQ(lookups_, 1);
  // Each file's change is seen at the next question, whatever its tool.
  for (const std::string* file : {&files_.group, &files_.passwd, &files_.shadow, &files_.nsswitch}) {
    const int before = lookups_;
    std::ofstream(*file, std::ios::app) << "#\n";
    member_ = !member_;
    EXPECT_EQ(cache.Of("admin").administrator, member_) << *file;
    EXPECT_EQ(lookups_, before + 1) << *file;
  }
}

TEST_P(AccountCacheTest, AFreshStampIsNotTrustedAndOtherSourcesAreAskedAgainSoon) {
  AccountCache cache = MakeCache();
  (void)cache.Of("admin");
  // Two in-place changes within one tick of the file times, the same size:
  // the second is seen as well, because a fresh stamp is never trusted.
  std::ofstream(files_.group, std::ios::app) << "a\n";
  member_ = false;
  EXPECT_FALSE(cache.Of("admin").administrator);
  {
    std::fstream group(files_.group, std::ios::in | std::ios::out);
    group.seekp(-2, std::ios::end);
    group << "b\n";
  }
  member_ = true;
  EXPECT_TRUE(cache.Of("admin").administrator);

  // systemd's, LDAP's or sssd's accounts say nothing when they change: an
  // answer is used for the bound at most.
  Write(files_.nsswitch, "passwd: files systemd\ngroup: files ldap\nshadow: files\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  (void)cache.Of("admin");
  const int before = lookups_;
  (void)cache.Of("admin");
  EXPECT_EQ(lookups_, before) << "within the bound";
  std::this_thread::sleep_for(AccountCache::kUnsignalledBound);
  member_ = false;
  EXPECT_FALSE(cache.Of("admin").administrator);
}

TEST_P(AccountCacheTest, ASessionEndsWhenTheShadowEntryChangesOrTheMembershipGoes) {
  SessionStore store(std::chrono::seconds(60), std::chrono::seconds(60));
  AccountCache cache = MakeCache();
  Session session;
  std::string id = store.Start("admin", cache.Of("admin").shadow.fingerprint, &session);
  const std::string other = store.Start("backup", cache.Of("backup").shadow.fingerprint, &session);
  EXPECT_EQ(CheckSession(store, cache, id, &session), SessionState::kLive);

  shadow_.fingerprint = "new";
  Write(files_.shadow, "admin:$y$new:19701:0:99999:7:::\n");
  EXPECT_EQ(CheckSession(store, cache, id, &session), SessionState::kPasswordChanged);
  EXPECT_EQ(session.user, "admin");
  EXPECT_EQ(CheckSession(store, cache, id, &session), SessionState::kNone);
  EXPECT_EQ(RefusalFor(SessionState::kPasswordChanged, session, "192.0.2.1").status, 401);
  // In this test every user's entry moved together.
  EXPECT_EQ(CheckSession(store, cache, other, &session), SessionState::kPasswordChanged);

  // A session begun after the change stands, until the user leaves the group.
  id = store.Start("admin", cache.Of("admin").shadow.fingerprint, &session);
  EXPECT_EQ(CheckSession(store, cache, id, &session), SessionState::kLive);
  member_ = false;
  Write(files_.group, "administrators:x:1002:\n");
  EXPECT_EQ(CheckSession(store, cache, id, &session), SessionState::kNotAdministrator);
  EXPECT_EQ(CheckSession(store, cache, id, &session), SessionState::kNone);
  EXPECT_EQ(RefusalFor(SessionState::kNotAdministrator, session, "192.0.2.1").status, 403);
}

// The account's own days end a session at the next request, though its
// entry's fingerprint stays: the expiry day (chage -E, usermod -e) as the
// file changes, and the password's age as the days pass.
TEST_P(AccountCacheTest, ASessionEndsWhenTheAccountExpiresIsLockedOrItsPasswordAgesOut) {
  SessionStore store(std::chrono::seconds(60), std::chrono::seconds(60));
  AccountCache cache = MakeCache();
  const long today = 20000;
  Session session;
  shadow_ = StateOfEntry("$y$old", today - 10, 30, -1);  // the password good for 20 more days
  Write(files_.shadow, "admin:$y$old:19990:0:30:7:::\n");
  std::string id = store.Start("admin", cache.Of("admin").shadow.fingerprint, &session);
  EXPECT_EQ(CheckSession(store, cache, id, &session, today), SessionState::kLive);
  EXPECT_EQ(CheckSession(store, cache, id, &session, today + 20), SessionState::kLive);
  EXPECT_EQ(CheckSession(store, cache, id, &session, today + 21), SessionState::kPasswordExpired);
  EXPECT_EQ(RefusalFor(SessionState::kPasswordExpired, session, "192.0.2.1").status, 401);

  id = store.Start("admin", cache.Of("admin").shadow.fingerprint, &session);
  shadow_ = StateOfEntry("$y$old", today - 10, 30, 1);  // usermod -e 1970-01-02
  Write(files_.shadow, "admin:$y$old:19990:0:30:7::1:\n");
  EXPECT_EQ(CheckSession(store, cache, id, &session, today), SessionState::kAccountExpired);

  shadow_ = StateOfEntry("$y$old", today - 10, -1, -1);
  Write(files_.shadow, "admin:$y$old:19990:0::7:::\n");
  id = store.Start("admin", cache.Of("admin").shadow.fingerprint, &session);
  EXPECT_EQ(CheckSession(store, cache, id, &session, today + 100000), SessionState::kLive)
      << "no maximum age, no expiry";
  shadow_ = StateOfEntry("!$y$old", today - 10, -1, -1);  // usermod -L
  Write(files_.shadow, "admin:!$y$old:19990:0::7:::\n");
  EXPECT_EQ(CheckSession(store, cache, id, &session, today), SessionState::kLocked);
}

TEST(ShadowStateTest, TheDaysThatEndALoginAreThoseOfPamsAccountCheck) {
  const struct {
    long lastChange, maxDays, expireDay;
    long accountEndsOn, passwordEndsOn;
  } cases[] = {
      {19000, 99999, -1, kNoDay, 19000 + 99999 + 1},
      {19000, -1, -1, kNoDay, kNoDay},
      {19000, 0, 19500, 19500, 19001},  // sp_max 0: the next day
      {0, 99999, -1, kNoDay, 0},         // chage -d 0: must change first
      {-1, 30, -1, kNoDay, kNoDay},      // no date of the last change: no aging
      {19000, -1, 0, 0, kNoDay},
  };
  for (const auto& c : cases) {
    const ShadowState state = StateOfEntry("$y$hash", c.lastChange, c.maxDays, c.expireDay);
    EXPECT_EQ(state.accountEndsOn, c.accountEndsOn) << c.lastChange << " " << c.expireDay;
    EXPECT_EQ(state.passwordEndsOn, c.passwordEndsOn) << c.lastChange << " " << c.maxDays;
    EXPECT_FALSE(state.locked);
  }
  EXPECT_TRUE(StateOfEntry("!$y$hash", 19000, -1, -1).locked);
  EXPECT_TRUE(StateOfEntry("*", 19000, -1, -1).locked);
}

std::string SignalsName(const ::testing::TestParamInfo<AccountCache::Signals>& signals) {
  return signals.param == AccountCache::Signals::kNotifications ? "Notifications" : "StatOnly";
}

INSTANTIATE_TEST_SUITE_P(Signals, AccountCacheTest,
                         ::testing::Values(AccountCache::Signals::kNotifications,
                                           AccountCache::Signals::kStatOnly),
                         SignalsName);

TEST(ShadowFingerprintTest, EveryChangeOfTheHashOrItsDateMovesItAndNoneShowsTheHash) {
  const std::string base = FingerprintOf("$y$j9T$salt$hash", 19700);
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(base.find("salt"), std::string::npos);
  EXPECT_EQ(FingerprintOf("$y$j9T$salt$hash", 19700), base);
  EXPECT_NE(FingerprintOf("!$y$j9T$salt$hash", 19700), base) << "usermod -L";
  EXPECT_NE(FingerprintOf("$y$j9T$salt$hash", 0), base) << "chage -d 0";
  EXPECT_NE(FingerprintOf("$y$j9T$other$hash", 19700), base);
}

TEST(AllowedHostsTest, TheListenAddressLocalhostAndGivenNamesWithOrWithoutAPort) {
  const AllowedHosts v4("127.0.0.1", {"NAS.example"});
  const AllowedHosts v6("::1", {});
  const struct {
    const AllowedHosts& hosts;
    const char* host;
    bool allowed;
  } cases[] = {
      {v4, "127.0.0.1", true},     {v4, "127.0.0.1:8470", true}, {v4, "localhost.", true},
      {v4, "nas.example:1", true}, {v4, "NAS.EXAMPLE.", true},   {v4, "127.0.0.1:", false},
      {v4, "127.0.0.1:x", false},  {v4, "nas.example.evil", false}, {v4, "::1", false},
      {v4, "", false},             {v4, "[127.0.0.1]", true},
      {v6, "[::1]", true},         {v6, "[::1]:8470", true},     {v6, "::1", true},
      {v6, "::1:8470", true},      {v6, "[::1]x", false},        {v6, "[::2]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.hosts.Allows(c.host), c.allowed) << c.host;
}

TEST(AllowedHostsTest, ListeningOnAllAddressesAllowsTheMachinesOwnNames) {
  char hostname[256] = "";
  // One byte less than the zeroed buffer, so the name is terminated even if it was cut short.
  ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
  const AllowedHosts all("0.0.0.0", {});
  EXPECT_TRUE(all.Allows(hostname)) << hostname;
  EXPECT_TRUE(all.Allows("127.0.0.1:8470"));
  // The listen address as a mere prefix is not enough.
  EXPECT_FALSE(all.Allows("0.0.0.0.evil"));
  EXPECT_FALSE(all.Allows("evil.example"));
}

// The last argument tells whether HTTPS is expected, as the Host header carries no scheme. Case
// does not matter. Browsers send "null" for an origin they will not name, and it matches nothing.
TEST(SameOriginTest, TheSchemeHostAndPortMustAllMatch) {
  EXPECT_TRUE(SameOrigin("http://127.0.0.1:8470", "127.0.0.1:8470", false));
  EXPECT_TRUE(SameOrigin("HTTPS://NAS.example", "nas.example", true));
  EXPECT_FALSE(SameOrigin("https://127.0.0.1:8470", "127.0.0.1:8470", false));
  EXPECT_FALSE(SameOrigin("http://127.0.0.1:8471", "127.0.0.1:8470", false));
  EXPECT_FALSE(SameOrigin("null", "127.0.0.1:8470", false));
}

// Connections of the table over socket pairs: the test keeps the far end
// of each and sees when the table shut one down.
class ConnectionTableTest : public ::testing::Test {
 protected:
  ~ConnectionTableTest() override {
    for (const auto& [entry, far] : open_) {
      table_.Closed(entry);
      (void)close(far);
    }
    for (const int fd : fds_) (void)close(fd);
  }
  ConnectionTable::Entry* Open(const std::string& address) {
    if (!table_.MayAccept(address)) return nullptr;
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fds_.push_back(pair[0]);
    ConnectionTable::Entry* entry = table_.Opened(pair[0], address);
    open_.emplace_back(entry, pair[1]);
    return entry;
  }
  // Whether the table shut the connection down: its far end reads the end.
  bool ShutDown(const ConnectionTable::Entry* entry) const {
    for (const auto& [open, far] : open_) {
      if (open != entry) continue;
      char byte = 0;
      return recv(far, &byte, 1, MSG_DONTWAIT) == 0;
    }
    return false;
  }

  // Per address, per /24, in all; each part's time far beyond any wait here,
  // so that only the bound under test closes a connection.
  ConnectionTable table_{2, 3, 5, std::chrono::seconds(300)};
  std::vector<std::pair<ConnectionTable::Entry*, int>> open_;
  std::vector<int> fds_;
};

TEST_F(ConnectionTableTest, AFullTableClosesTheOldestConnectionWithoutASessionOrACall) {
  ConnectionTable::Entry* oldest = Open("192.0.2.1");
  ConnectionTable::Entry* busy = Open("198.51.100.1");
  table_.CallStarted(busy);
  ConnectionTable::Entry* withSession = Open("198.51.100.2");
  table_.HeadersRead(withSession, true);
  ConnectionTable::Entry* trickling = Open("203.0.113.1");
  table_.HeadersRead(trickling, false);
  ConnectionTable::Entry* idleAfterSession = Open("203.0.113.2");
  ASSERT_TRUE(oldest && busy && withSession && trickling && idleAfterSession);
  table_.HeadersRead(idleAfterSession, true);
  table_.ReplyQueued(idleAfterSession);
  table_.ReplySent(idleAfterSession);
  // Full: the oldest without a session goes for the new one, whether it is
  // silent or trickling a body; then the new ones, the oldest first.
  ConnectionTable::Entry* first = Open("192.0.2.9");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(ShutDown(oldest));
  ConnectionTable::Entry* second = Open("192.0.2.10");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(ShutDown(trickling));
  ConnectionTable::Entry* third = Open("192.0.2.11");
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(ShutDown(first));
  EXPECT_FALSE(ShutDown(idleAfterSession)) << "idle after a request with a session";
  // Only once every connection without a session is busy does the one idle
  // after a session go; a session's request being read, or a call, never.
  table_.CallStarted(second);
  table_.CallStarted(third);
  ConnectionTable::Entry* fourth = Open("192.0.2.12");
  ASSERT_NE(fourth, nullptr);
  EXPECT_TRUE(ShutDown(idleAfterSession));
  EXPECT_FALSE(ShutDown(busy));
  EXPECT_FALSE(ShutDown(withSession));
  // All busy or reading with a session: refused.
  table_.CallStarted(fourth);
  EXPECT_EQ(Open("198.51.100.10"), nullptr);
}

TEST_F(ConnectionTableTest, AnAddressIsRefusedOverItsBoundAndANetworkMakesRoomAmongItsOwn) {
  ConnectionTable::Entry* other = Open("198.51.100.1");
  ConnectionTable::Entry* first = Open("192.0.2.1");
  ASSERT_NE(Open("192.0.2.1"), nullptr);
  EXPECT_EQ(Open("192.0.2.1"), nullptr) << "two from one address";
  ASSERT_NE(Open("192.0.2.2"), nullptr);
  // The /24 holds three: the fourth closes the /24's oldest, not another's.
  ASSERT_NE(Open("192.0.2.3"), nullptr);
  EXPECT_TRUE(ShutDown(first));
  EXPECT_FALSE(ShutDown(other));
  ASSERT_NE(other, nullptr);
}

// The order is the clients': a reply that the event loop reports sent only
// after its client was served again on a later connection still counts
// from its start.
TEST_F(ConnectionTableTest, AReplyReportedSentLateKeepsItsPlaceInTheOrder) {
  ConnectionTable::Entry* first = Open("192.0.2.1");
  ASSERT_NE(first, nullptr);
  table_.HeadersRead(first, false);
  table_.ReplyQueued(first);
  ConnectionTable::Entry* second = Open("192.0.2.2");
  ASSERT_NE(second, nullptr);
  table_.HeadersRead(second, false);
  table_.ReplyQueued(second);
  table_.ReplySent(second);
  table_.ReplySent(first);
  ASSERT_NE(Open("192.0.2.3"), nullptr);
  ASSERT_NE(Open("192.0.2.4"), nullptr);  // the /24's fourth
  EXPECT_TRUE(ShutDown(first));
  EXPECT_FALSE(ShutDown(second));
}

// Above three quarters of the total, a head is due within 2 s instead of
// each part's time (here 300 s: the wait allows for a slow machine).
TEST_F(ConnectionTableTest, ACrowdedTableWantsTheHeadSooner) {
  ConnectionTable::Entry* reading = nullptr;
  std::vector<ConnectionTable::Entry*> silent;
  for (const char* address : {"192.0.2.1", "198.51.100.1", "203.0.113.1", "203.0.113.2"}) {
    silent.push_back(Open(address));
  }
  reading = silent.back();
  silent.pop_back();
  table_.HeadersRead(reading, true);
  const auto start = std::chrono::steady_clock::now();
  // The oldest goes first; once the table is below the mark again, the
  // others have their part's time.
  while (!ShutDown(silent.front()) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ShutDown(silent.front()));
  EXPECT_FALSE(ShutDown(reading)) << "a request with a session being read has its part's time";
}

// A body without a session is due within 2 s of its head; one with a
// session has its part's time (the wait allows for a slow machine).
TEST_F(ConnectionTableTest, ABodyWithoutASessionIsDueSooner) {
  ConnectionTable::Entry* sessionless = Open("192.0.2.1");
  ConnectionTable::Entry* withSession = Open("198.51.100.1");
  ASSERT_TRUE(sessionless && withSession);
  table_.HeadersRead(sessionless, false);
  table_.HeadersRead(withSession, true);
  const auto start = std::chrono::steady_clock::now();
  while (!ShutDown(sessionless) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ShutDown(sessionless));
  EXPECT_FALSE(ShutDown(withSession));
}

TEST(ClientNetworkTest, IPv4CountsBySlash24AndIPv6BySlash64) {
  const struct {
    const char* address;
    const char* network;
  } cases[] = {
      {"192.0.2.77", "192.0.2.0/24"},
      {"192.0.2.0", "192.0.2.0/24"},
      {"127.12.0.2", "127.12.0.0/24"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8::1", "2001:db8::/64"},
      {"::1", "::/64"},
      {"::ffff:198.51.100.9", "198.51.100.0/24"},
      {"not an address", "not an address"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkOf(c.address), c.network) << c.address;
}

// "%zz" is not hex and stays as written, '+' becomes a space in the query, and the empty piece in
// "&&" adds no parameter. "%2e%2e" is decoded but not resolved, so whoever uses the path sees the
// "..".
TEST(RequestTargetTest, ThePathAndQueryAreDecodedAsRoutesExpect) {
  std::string path;
  std::multimap<std::string, std::string> params;
  SplitTarget("/a%20b/%2e%2e/c%zz?limit=5&before=a+b%21&flag&&x=", &path, &params);
  EXPECT_EQ(path, "/a b/../c%zz");
  const std::multimap<std::string, std::string> expected{
      {"limit", "5"}, {"before", "a b!"}, {"flag", ""}, {"x", ""}};
  EXPECT_EQ(params, expected);
  // Reuses `params` on purpose: a target without a query must empty what the first call left.
  SplitTarget("/index.html%00.js", &path, &params);
  // The length is given because a plain C string would end at the NUL: 11 characters, the NUL and
  // ".js" make 15.
  EXPECT_EQ(path, std::string("/index.html\0.js", 15)) << "a NUL stays in the path";
  EXPECT_TRUE(params.empty());
}


// Under systemd stdout is the journal too: the server's "listening on" and
// certificate lines came twice. Now stdout gets them only where it is not
// the journal's stream.
TEST(ServerAnnouncement, GoesToStdoutOnlyWhereStdoutIsNotTheJournal) {
  test::TempFolder folder;
  const std::string out = folder.File("stdout");
  const auto announceInto = [&out](bool journal) {
    std::cout.flush();
    const int saved = dup(STDOUT_FILENO);
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)dup2(file, STDOUT_FILENO);
    struct stat written;
    (void)fstat(file, &written);
    const std::string stream =
        std::to_string(written.st_dev) + ":" + std::to_string(journal ? written.st_ino : 1);
    (void)setenv("JOURNAL_STREAM", stream.c_str(), 1);
    base::AnnounceServer("listening on http://127.0.0.1:1");
    std::cout.flush();
    (void)unsetenv("JOURNAL_STREAM");
    (void)dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    return test::FileText(out);
  };
  EXPECT_EQ(announceInto(false), "listening on http://127.0.0.1:1\n");
  EXPECT_EQ(announceInto(true), "");
}

}  // namespace
}  // namespace zevo::server
