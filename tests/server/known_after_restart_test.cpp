// A known login stays known after the server restarts: the file under
// /var/lib/zevo is read at the start, so the administrator's next login
// from the same address is known (never held back by a guessed name).
#include <sys/stat.h>

#include <string>

#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

using KnownAfterRestartTest = ServerTest;

TEST_F(KnownAfterRestartTest, TheAdministratorsAddressIsStillKnown) {
  StartServer();
  ASSERT_EQ(Client()->Login("admin", "admin-password").status, 200);
  ASSERT_EQ(server_.Stop(), 0) << server_.Log();
  struct stat info{};
  ASSERT_EQ(stat((tree_ + "/var/lib/zevo/known-logins").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  StartServer();
  ASSERT_EQ(Client()->Login("admin", "admin-password").status, 200);
  EXPECT_EQ(LogLinesWith("login of admin from 127.0.0.1: accepted, known").size(), 1u)
      << server_.Log();
}

}  // namespace
}  // namespace zevo::test
