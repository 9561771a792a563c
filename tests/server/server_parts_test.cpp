// The server's parts that decide on their own, without a process: finding
// the session cookie among others, comparing tokens, and the bounds on the
// memory that sessions and throttled names may take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "server/http/host_check.h"
#include "server/http/request_target.h"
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
  ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
  const AllowedHosts all("0.0.0.0", {});
  EXPECT_TRUE(all.Allows(hostname)) << hostname;
  EXPECT_TRUE(all.Allows("127.0.0.1:8470"));
  EXPECT_FALSE(all.Allows("0.0.0.0.evil"));
  EXPECT_FALSE(all.Allows("evil.example"));
}

TEST(SameOriginTest, TheSchemeHostAndPortMustAllMatch) {
  EXPECT_TRUE(SameOrigin("http://127.0.0.1:8470", "127.0.0.1:8470", false));
  EXPECT_TRUE(SameOrigin("HTTPS://NAS.example", "nas.example", true));
  EXPECT_FALSE(SameOrigin("https://127.0.0.1:8470", "127.0.0.1:8470", false));
  EXPECT_FALSE(SameOrigin("http://127.0.0.1:8471", "127.0.0.1:8470", false));
  EXPECT_FALSE(SameOrigin("null", "127.0.0.1:8470", false));
}

TEST(RequestTargetTest, ThePathAndQueryAreDecodedAsRoutesExpect) {
  std::string path;
  std::multimap<std::string, std::string> params;
  SplitTarget("/a%20b/%2e%2e/c%zz?limit=5&before=a+b%21&flag&&x=", &path, &params);
  EXPECT_EQ(path, "/a b/../c%zz");
  const std::multimap<std::string, std::string> expected{
      {"limit", "5"}, {"before", "a b!"}, {"flag", ""}, {"x", ""}};
  EXPECT_EQ(params, expected);
  SplitTarget("/index.html%00.js", &path, &params);
  EXPECT_EQ(path, std::string("/index.html\0.js", 15)) << "a NUL stays in the path";
  EXPECT_TRUE(params.empty());
}

}  // namespace
}  // namespace zevo::server
