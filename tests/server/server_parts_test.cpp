// The server's parts that decide on their own, without a process: finding
// the session cookie among others, comparing tokens, the login throttle and
// slots, the summary of unchecked refusals, the end of sessions whose
// password or membership went, and the bounds on the memory they may take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "server/http/host_check.h"
#include "server/http/request_target.h"
#include "server/login/login_slots.h"
#include "server/login/login_throttle.h"
#include "server/login/password_changes.h"
#include "server/login/random_token.h"
#include "server/login/refusal_summary.h"
#include "server/login/session_check.h"
#include "server/login/session_cookie.h"
#include "server/login/session_store.h"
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

// Opens 301 sessions, which pushes out the first as long as the store's cap is 300 or less. Both
// durations are 60 s, so in a test this short the first session goes because of the cap and not
// because of its age.
TEST(SessionStoreTest, OpeningMoreThanTheCapEndsTheOldestSession) {
  SessionStore store(std::chrono::seconds(60), std::chrono::seconds(60));
  Session session;
  const std::string first = store.Start("admin", 0, &session);
  std::string last;
  for (int i = 0; i < 300; ++i) last = store.Start("admin", 0, &session);
  EXPECT_FALSE(store.Use(first).has_value());
  ASSERT_TRUE(store.Use(last).has_value());
  // Start overwrites `session` on each call, so it now holds the data of `last`.
  EXPECT_EQ(store.Use(last)->csrfToken, session.csrfToken);
  store.End(last);
  EXPECT_FALSE(store.Use(last).has_value());
}

// The two thresholds are far enough apart to be tested separately: 5 failures from one address
// lock that pair but stay below the 20 for the name, while one failure from each of 19 addresses
// locks no pair.
LoginThrottle::Limits TestLimits() {
  LoginThrottle::Limits limits;
  limits.pairFailures = 5;
  limits.window = std::chrono::seconds(300);
  limits.lockout = std::chrono::seconds(60);
  limits.nameFailures = 20;
  limits.nameDelay = std::chrono::milliseconds(2000);
  return limits;
}

// A failed check of `user` from `address`, begun and ended at `now`.
void Fail(LoginThrottle& throttle, const std::string& user, const std::string& address,
          LoginThrottle::Clock::time_point now = LoginThrottle::Clock::now()) {
  // A fatal failure returns from this helper, so End is not called for a check that was never
  // admitted.
  ASSERT_TRUE(throttle.Begin(user, address, now).admitted) << user << " from " << address;
  throttle.End(user, address, false, now);
}

// Probes whether a check gets in, but not without effect: an admitted one is ended as a success,
// which frees its place in flight and clears the pair's failures. Tests that need the count kept
// call Begin themselves.
bool Admits(LoginThrottle& throttle, const std::string& user, const std::string& address,
            LoginThrottle::Clock::time_point now = LoginThrottle::Clock::now()) {
  const LoginThrottle::Admission admission = throttle.Begin(user, address, now);
  if (admission.admitted) throttle.End(user, address, true, now);
  return admission.admitted;
}

// Passing one fixed `now` plus offsets makes the limits exact without sleeping.
TEST(LoginThrottleTest, FailuresLockOutTheNameFromThatAddressOnly) {
  LoginThrottle throttle(TestLimits());
  const auto now = LoginThrottle::Clock::now();
  for (int i = 0; i < 5; ++i) Fail(throttle, "admin", "192.0.2.1", now);
  const LoginThrottle::Admission locked = throttle.Begin("admin", "192.0.2.1", now);
  EXPECT_FALSE(locked.admitted);
  EXPECT_EQ(locked.retrySeconds, 60);
  // The administrator from elsewhere, and other names from there, go on.
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.2", now));
  EXPECT_TRUE(Admits(throttle, "backup", "192.0.2.1", now));
  // The lockout ends.
  EXPECT_FALSE(Admits(throttle, "admin", "192.0.2.1", now + std::chrono::seconds(59)));
  // Refused at 59 s and admitted at exactly 60 s, so the refused try in between did not prolong
  // the lockout.
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1", now + std::chrono::seconds(60)));
}

// Begin counts a check before its result is known. Otherwise guesses sent in parallel would all be
// admitted before the first failure was recorded.
TEST(LoginThrottleTest, ChecksInFlightCountAsFailuresUntilTheyEnd) {
  LoginThrottle throttle(TestLimits());
  // Five guesses at once, none ended yet: a sixth is not checked.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(throttle.Begin("admin", "192.0.2.1").admitted) << i;
  const LoginThrottle::Admission sixth = throttle.Begin("admin", "192.0.2.1");
  EXPECT_FALSE(sixth.admitted);
  // No lockout has begun yet, so the test asks for some positive wait and not for a particular
  // one.
  EXPECT_GT(sixth.retrySeconds, 0);
  // They fail: the pair is locked out.
  for (int i = 0; i < 5; ++i) throttle.End("admin", "192.0.2.1", false);
  // A moment of real time has passed since the last End, so the wait left is just under 60 s and
  // must not be cut down to 59.
  EXPECT_EQ(throttle.Begin("admin", "192.0.2.1").retrySeconds, 60);
}

// Both addresses stop at 4 failures, one short of the limit, so the next result shows whether a
// count was kept or cleared.
TEST(LoginThrottleTest, ASuccessClearsTheFailuresOfItsOwnAddressOnly) {
  LoginThrottle throttle(TestLimits());
  for (int i = 0; i < 4; ++i) Fail(throttle, "admin", "192.0.2.1");
  for (int i = 0; i < 4; ++i) Fail(throttle, "admin", "192.0.2.66");
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1"));  // the administrator logs in
  // The guesser's count stands: one more locks it out.
  Fail(throttle, "admin", "192.0.2.66");
  // 4 + 1 = 5 locks the pair. Had the success cleared the whole name, the count would be 1 and
  // this check would be admitted.
  EXPECT_FALSE(throttle.Begin("admin", "192.0.2.66").admitted);
  // The administrator's own count started afresh.
  for (int i = 0; i < 4; ++i) Fail(throttle, "admin", "192.0.2.1");
  // Without the clearing, the first of these failures would have been the fifth, and the next Fail
  // would not have been admitted.
  EXPECT_TRUE(Admits(throttle, "admin", "192.0.2.1"));
}

TEST(LoginThrottleTest, ManyFailuresFromManyAddressesSlowTheNameButNeverRefuseIt) {
  LoginThrottle throttle(TestLimits());
  for (int i = 0; i < 19; ++i) Fail(throttle, "admin", "198.51.100." + std::to_string(i));
  LoginThrottle::Admission admission = throttle.Begin("admin", "192.0.2.1");
  ASSERT_TRUE(admission.admitted);
  EXPECT_EQ(admission.delay.count(), 0) << "19 failures and this one in flight: not yet";
  throttle.End("admin", "192.0.2.1", false);
  admission = throttle.Begin("admin", "192.0.2.2");
  ASSERT_TRUE(admission.admitted);
  EXPECT_EQ(admission.delay, std::chrono::milliseconds(2000));
  throttle.End("admin", "192.0.2.2", true);
  // A success does not clear what the other addresses did; other names are not slowed.
  EXPECT_EQ(throttle.Begin("admin", "192.0.2.3").delay, std::chrono::milliseconds(2000));
  throttle.End("admin", "192.0.2.3", true);
  EXPECT_EQ(throttle.Begin("backup", "192.0.2.3").delay.count(), 0);
  throttle.End("backup", "192.0.2.3", true);
}

// Floods the throttle with more pairs than kMaxRecords while two older records matter: the locked
// pair and the one with a check in flight. If the flood could push them out, failing at invented
// names would lift a lockout.
TEST(LoginThrottleTest, GuessingAtManyNamesUnlocksNoneAndKeepsChecksInFlight) {
  LoginThrottle throttle(TestLimits());
  for (int i = 0; i < 5; ++i) Fail(throttle, "admin", "192.0.2.1");
  ASSERT_TRUE(throttle.Begin("backup", "192.0.2.1").admitted);  // stays in flight
  for (size_t i = 0; i < LoginThrottle::kMaxRecords + 10; ++i) {
    Fail(throttle, "name" + std::to_string(i), "192.0.2.1");
  }
  EXPECT_FALSE(throttle.Begin("admin", "192.0.2.1").admitted);
  // The check in flight still counts when it ends.
  for (int i = 0; i < 3; ++i) Fail(throttle, "backup", "192.0.2.1");
  // The three failures and this one make 4, and the next Fail makes 5. Had the check in flight
  // been forgotten, the count would stop at 4 and the last Begin would be admitted.
  throttle.End("backup", "192.0.2.1", false);
  Fail(throttle, "backup", "192.0.2.1");
  EXPECT_FALSE(throttle.Begin("backup", "192.0.2.1").admitted);
}

// A LoginSlot takes its slot when constructed and gives it back when destroyed, so the inner
// block's end is what frees them for the second half.
TEST(LoginSlotsTest, OneAddressTakesTwoSlotsAtMostAndAllAreBounded) {
  LoginSlots slots(3);
  {
    const LoginSlot first(slots, "192.0.2.1");
    const LoginSlot second(slots, "192.0.2.1");
    const LoginSlot third(slots, "192.0.2.1");
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(second.held());
    // Refused for its address although one of the three slots is still free; `other` then gets
    // that one.
    EXPECT_EQ(third.take(), LoginSlots::Take::kAddressBusy);
    const LoginSlot other(slots, "192.0.2.2");
    EXPECT_TRUE(other.held());
    const LoginSlot full(slots, "192.0.2.3");
    // This address holds nothing itself, but 2 + 1 slots are taken, so the reason is the total.
    EXPECT_EQ(full.take(), LoginSlots::Take::kAllBusy);
  }
  // Every slot came back.
  const LoginSlot a(slots, "192.0.2.1");
  const LoginSlot b(slots, "192.0.2.1");
  const LoginSlot c(slots, "192.0.2.3");
  EXPECT_TRUE(a.held() && b.held() && c.held());
}

// Count returns true when a log line is due and then gives the number of refusals that line stands
// for. The 500 calls in the first half second return false; the one at 60 s reports them and
// itself, 501, leaving out the first, which had its own line.
TEST(RefusalSummaryTest, OneLineAMinutePerAddressWithTheCount) {
  RefusalSummary summary;
  const auto now = RefusalSummary::Clock::now();
  long count = 0;
  EXPECT_TRUE(summary.Count("192.0.2.1", &count, now));
  EXPECT_EQ(count, 1);
  for (int i = 1; i <= 500; ++i) {
    EXPECT_FALSE(summary.Count("192.0.2.1", &count, now + std::chrono::milliseconds(i)));
  }
  EXPECT_TRUE(summary.Count("192.0.2.2", &count, now)) << "another address has its own line";
  EXPECT_TRUE(summary.Count("192.0.2.1", &count, now + std::chrono::seconds(60)));
  EXPECT_EQ(count, 501);
}

class PasswordChangesTest : public ::testing::Test {
 protected:
  test::TempFolder folder_{"zevo-password-changes"};
  // Built from folder_, so it must stay declared after it: members are initialised in that order.
  // The file itself does not exist yet.
  const std::string path_ = folder_.File("password-changes");
};

// One PasswordChanges object is kept throughout and shares nothing but the path with
// CountPasswordChange, so it has to notice each write to the file by itself.
TEST_F(PasswordChangesTest, EachChangeCountsForItsUserAndTheServerSeesIt) {
  PasswordChanges changes(path_);
  EXPECT_EQ(changes.Of("admin"), 0) << "no file: nothing changed";
  std::string error;
  ASSERT_TRUE(CountPasswordChange(path_, "admin", &error)) << error;
  EXPECT_EQ(changes.Of("admin"), 1);
  ASSERT_TRUE(CountPasswordChange(path_, "admin", &error)) << error;
  ASSERT_TRUE(CountPasswordChange(path_, "backup", &error)) << error;
  // The writes follow each other within moments, so noticing them by a file time in whole seconds
  // would not be enough.
  EXPECT_EQ(changes.Of("admin"), 2);
  EXPECT_EQ(changes.Of("backup"), 1);
  EXPECT_EQ(changes.Of("nobody"), 0);
  // A missing folder is not created: the call fails and the error names the path.
  EXPECT_FALSE(CountPasswordChange(folder_.File("missing/password-changes"), "admin", &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// A session keeps the user's change count from when it started, and CheckSession compares it with
// the current one. Membership is a separate check made for changes only, so losing it does not
// stop reading until a change has been tried.
TEST_F(PasswordChangesTest, ASessionEndsWhenThePasswordChangesOrTheMembershipGoes) {
  SessionStore store(std::chrono::seconds(60), std::chrono::seconds(60));
  PasswordChanges changes(path_);
  bool member = true;
  // Captures `member` by reference, so the test can withdraw the membership while a session is
  // live.
  const MembershipCheck isAdministrator = [&member](const std::string&) { return member; };
  Session session;
  // A change's request: the session, then the membership.
  const auto checkChange = [&](const std::string& id) {
    // The session check goes first because it fills `session`, which CheckMembership then reads.
    const SessionState state = CheckSession(store, changes, id, &session);
    return state != SessionState::kLive ? state
                                        : CheckMembership(store, isAdministrator, id, session);
  };
  std::string id = store.Start("admin", changes.Of("admin"), &session);
  EXPECT_EQ(checkChange(id), SessionState::kLive);

  // Reading needs no membership; a change does, and the session then ends.
  member = false;
  EXPECT_EQ(CheckSession(store, changes, id, &session), SessionState::kLive);
  EXPECT_EQ(checkChange(id),
            SessionState::kNotAdministrator);
  // The session's data outlives its end here, since RefusalFor is given it to build the answer.
  EXPECT_EQ(session.user, "admin");
  // The refused change ended the session, so now even reading fails.
  EXPECT_EQ(CheckSession(store, changes, id, &session), SessionState::kNone);
  EXPECT_EQ(RefusalFor(SessionState::kNotAdministrator, session, "192.0.2.1").status, 403);

  member = true;
  id = store.Start("admin", changes.Of("admin"), &session);
  const std::string other = store.Start("backup", changes.Of("backup"), &session);
  std::string error;
  ASSERT_TRUE(CountPasswordChange(path_, "admin", &error)) << error;
  // Started at count 0 and the count is now 1. The reason is given once; this check also ends the
  // session, so the next finds none.
  EXPECT_EQ(CheckSession(store, changes, id, &session),
            SessionState::kPasswordChanged);
  EXPECT_EQ(CheckSession(store, changes, id, &session), SessionState::kNone);
  // 401 because logging in again helps; a lost membership gives 403 because it would not.
  EXPECT_EQ(RefusalFor(SessionState::kPasswordChanged, session, "192.0.2.1").status, 401);
  EXPECT_EQ(checkChange(other),
            SessionState::kLive) << "another user's session stays";
  // A session begun after the change stands.
  id = store.Start("admin", changes.Of("admin"), &session);
  // Started with count 1, which is still the current one.
  EXPECT_EQ(checkChange(id), SessionState::kLive);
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

}  // namespace
}  // namespace zevo::server
