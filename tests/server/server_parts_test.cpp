// The server's parts that decide on their own, without a process: finding
// the session cookie among others, comparing tokens, and the bounds on the
// memory that sessions and throttled names may take.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server/login/login_throttle.h"
#include "server/login/random_token.h"
#include "server/login/session_cookie.h"
#include "server/login/session_store.h"

namespace zevo::server {
namespace {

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

TEST(RandomTokenTest, TokensAre256BitsOfHexAndCompareExactly) {
  const std::string a = RandomToken();
  const std::string b = RandomToken();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(TokensEqual(a, a));
  EXPECT_FALSE(TokensEqual(a, b));
  EXPECT_FALSE(TokensEqual(a, a.substr(0, 63)));
  EXPECT_FALSE(TokensEqual(a, ""));
}

TEST(SessionStoreTest, OpeningMoreThanTheCapEndsTheOldestSession) {
  SessionStore store(std::chrono::seconds(60), std::chrono::seconds(60));
  Session session;
  const std::string first = store.Start("admin", &session);
  std::string last;
  for (int i = 0; i < 300; ++i) last = store.Start("admin", &session);
  EXPECT_FALSE(store.Use(first).has_value());
  ASSERT_TRUE(store.Use(last).has_value());
  EXPECT_EQ(store.Use(last)->csrfToken, session.csrfToken);
  store.End(last);
  EXPECT_FALSE(store.Use(last).has_value());
}

TEST(LoginThrottleTest, FailingAtManyNamesUnlocksNone) {
  LoginThrottle throttle(5, std::chrono::seconds(300), std::chrono::seconds(60));
  for (int i = 0; i < 5; ++i) throttle.RecordFailure("admin");
  ASSERT_GT(throttle.SecondsLocked("admin"), 0);
  for (size_t i = 0; i < LoginThrottle::kMaxNames + 10; ++i) {
    throttle.RecordFailure("name" + std::to_string(i));
  }
  EXPECT_GT(throttle.SecondsLocked("admin"), 0);
  EXPECT_LE(throttle.SecondsLocked("admin"), 60);
}

TEST(LoginThrottleTest, ASuccessForgetsEarlierFailures) {
  LoginThrottle throttle(5, std::chrono::seconds(300), std::chrono::seconds(60));
  for (int i = 0; i < 4; ++i) throttle.RecordFailure("admin");
  throttle.RecordSuccess("admin");
  for (int i = 0; i < 4; ++i) throttle.RecordFailure("admin");
  EXPECT_EQ(throttle.SecondsLocked("admin"), 0);
  throttle.RecordFailure("admin");
  EXPECT_GT(throttle.SecondsLocked("admin"), 0);
}

}  // namespace
}  // namespace zevo::server
