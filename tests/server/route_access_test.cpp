// Who may call a route is its row's data: this walks every route of the
// server's router and holds the running server to each route's access. A
// route marked public is one of a few named here (or a 405 for another
// method); an administrator's is refused without a login, with a wrong
// bearer token and, for a POST, without the session's CSRF token, and
// passes with them; the metrics are open on the loopback listener.
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/routes/route_groups.h"
#include "tests/server/raw_connection.h"
#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using server::Access;
using RouteAccessTest = ServerTest;

// The routes anyone may call, apart from the 405s for other methods.
// Making a route public is a decision: it is named here.
const std::set<std::pair<std::string, std::string>> kPublicRoutes = {
    {"GET", "/api/health"},
    {"GET", "/api/appliance"},
    {"POST", "/api/login"},
    {"GET", "/.*"},  // the page's files
};

struct RouteSeen {
  std::string method;
  std::string pattern;
  Access access;
};

// The routes as the server adds them, from a router built here on a
// context that no handler ever runs with.
std::vector<RouteSeen> ServerRoutes() {
  server::SessionStore sessions(std::chrono::seconds(60), std::chrono::seconds(60));
  server::LoginThrottle throttle{server::LoginThrottle::Limits{}};
  server::LoginSlots slots{server::LoginSlots::Sizes{}};
  server::RefusalSummary refusals;
  server::KnownLogins knownLogins;
  server::AccountCache accounts(
      server::AccountFiles{"/nonexistent/passwd", "/nonexistent/group", "/nonexistent/shadow",
                           "/nonexistent/nsswitch.conf"},
      {}, {}, server::AccountCache::Signals::kStatOnly);
  const server::PageFolder page("/nonexistent");
  server::ServerContext context{{},   sessions, throttle, slots, refusals, knownLogins,
                                accounts, {},       std::chrono::milliseconds(0),
                                page, {},       "",       {"", nullptr}};
  server::Router router;
  server::AddAllRoutes(router, context);
  std::vector<RouteSeen> seen;
  for (const server::Route& route : router.routes()) {
    seen.push_back({route.method, route.pattern, route.access});
  }
  return seen;
}

// A path the pattern matches: each group "1", the page's catch-all "/x".
std::string SamplePath(const std::string& pattern) {
  if (pattern == "/.*") return "/x";
  return std::regex_replace(pattern, std::regex(R"(\(\[\^/\]\+\))"), "1");
}

Reply Ask(ApiClient& client, const RouteSeen& route, const std::string& path) {
  if (route.method == "GET") return client.Get(path);
  if (route.method == "POST") return client.Post(path, "");
  return client.Send(route.method, path);
}

// The status of `route` asked with a bearer token that is no one's, from
// an address of its own: wrong tokens are throttled by address.
int WithWrongToken(int port, const RouteSeen& route, const std::string& path, int guesser) {
  RawConnection connection(port, "127.0.9." + std::to_string(guesser));
  const std::string request = route.method + " " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              std::string(64, 'a') + "\r\nContent-Length: 0\r\n\r\n";
  if (!connection.ok() || !connection.Send(request)) return 0;
  const std::vector<int> codes = StatusCodes(connection.ReadReplies(1));
  return codes.size() == 1 ? codes[0] : 0;
}

TEST_F(RouteAccessTest, EveryRouteHoldsToTheAccessOfItsRow) {
  StartServer();
  const std::vector<RouteSeen> routes = ServerRoutes();
  ASSERT_GT(routes.size(), kPublicRoutes.size());
  std::set<std::pair<std::string, std::string>> publicSeen;
  int guessers = 0;
  for (const RouteSeen& route : routes) {
    const std::string path = SamplePath(route.pattern);
    const std::string what = route.method + " " + route.pattern + " as " + path;
    ASSERT_TRUE(std::regex_match(path, std::regex(route.pattern))) << what;
    auto anonymous = Client();
    const Reply open = Ask(*anonymous, route, path);
    switch (route.access) {
      case Access::kPublic:
        if (kPublicRoutes.count({route.method, route.pattern}) > 0) {
          publicSeen.insert({route.method, route.pattern});
          EXPECT_NE(open.status, 401) << what << ": " << open.body;
          EXPECT_NE(open.status, 403) << what << ": " << open.body;
        } else {
          EXPECT_EQ(open.status, 405) << what << " is public but not named so: " << open.body;
        }
        break;
      case Access::kMetricsToken:
        EXPECT_EQ(open.status, 200) << what << ": open on loopback: " << open.body;
        break;
      case Access::kAdministrator: {
        EXPECT_EQ(open.status, 401) << what << ": without a login: " << open.body;
        EXPECT_EQ(WithWrongToken(server_.port(), route, path, ++guessers), 401)
            << what << ": a wrong bearer token";
        auto admin = AdminClient();
        if (route.method == "POST") {
          const std::string token = admin->csrfToken;
          admin->csrfToken.clear();
          EXPECT_EQ(Ask(*admin, route, path).status, 403) << what << ": without the CSRF token";
          admin->csrfToken = token;
        }
        const Reply let = Ask(*admin, route, path);
        EXPECT_NE(let.status, 401) << what << ": " << let.body;
        EXPECT_NE(let.status, 403) << what << ": " << let.body;
        break;
      }
    }
  }
  EXPECT_EQ(publicSeen, kPublicRoutes) << "a public route named here is not public";
}

}  // namespace
}  // namespace zevo::test
