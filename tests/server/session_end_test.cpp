// A session ends at its next request, a read as well, once its user's shadow
// entry changed by whatever tool wrote it, or once its user left the
// administrators; other sessions stand.
#include <string>

#include "tests/server/server_fixture.h"
#include "tests/support/process.h"

namespace zevo::test {
namespace {

using SessionEndTest = ServerTest;

// `text` with its line starting "admin:" replaced by `line`.
std::string WithAdminLine(const std::string& text, const std::string& line) {
  const size_t start = text.find("admin:");
  const size_t end = text.find('\n', start);
  return text.substr(0, start) + line + text.substr(end);
}

// Writes `text` over `path` inside the tree's sandbox, where the server
// reads it: in place (the same inode, as an editor or `>` does), or as a
// new file renamed over the old one (as chpasswd and usermod do).
void WriteInTree(const std::string& tree, const std::string& path, const std::string& text,
                 bool inPlace) {
  const std::string script =
      inPlace ? "cat > " + path : "cat > " + path + "+ && mv " + path + "+ " + path;
  const ProcessResult written =
      RunWithInput({ZEVO_API_PROGRAM, "--root", tree, "exec", "--", "/bin/sh", "-c", script}, text);
  ASSERT_EQ(written.exitCode, 0) << written.err;
}

TEST_F(SessionEndTest, AShadowEntryChangedByAnyToolEndsItsUsersSessionsAtTheNextRequest) {
  StartServer();
  const struct {
    const char* what;
    const char* line;
    bool inPlace;
  } cases[] = {
      {"a new hash (chpasswd)", "admin:$y$j9T$abcdefgh$0123456789abcdef:19700:0:99999:7:::", false},
      {"the hash locked (usermod -L)", "admin:!$y$j9T$abcdefgh$0123456789abcdef:19700:0:99999:7:::",
       true},
      {"the date of the last change (chage -d 0)",
       "admin:!$y$j9T$abcdefgh$0123456789abcdef:0:0:99999:7:::", true},
  };
  for (const auto& c : cases) {
    auto admin = AdminClient();
    auto backup = Client();
    ASSERT_EQ(backup->Login("backup", "backup-password").status, 200);
    ASSERT_EQ(admin->Get("/api/session").status, 200) << c.what;
    const std::string text = WithAdminLine(TreeFile("/etc/shadow"), c.line);
    WriteInTree(tree_, "/etc/shadow", text, c.inPlace);
    const Reply ended = admin->Get("/api/session");
    EXPECT_EQ(ended.status, 401) << c.what << ": " << ended.body;
    EXPECT_EQ(admin->Get("/api/list").status, 401) << c.what;
    EXPECT_EQ(backup->Get("/api/session").status, 200) << c.what << ": another user's stands";
  }
  EXPECT_EQ(LogLinesWith("session of admin from 127.0.0.1 ended: the password changed since the "
                         "login").size(),
            3u)
      << server_.Log();
}

TEST_F(SessionEndTest, LeavingTheAdministratorsEndsTheSessionAtTheNextRead) {
  StartServer();
  const std::string before = TreeFile("/etc/group");
  const std::string without = before.substr(0, before.find("administrators:x:1002:admin")) +
                              "administrators:x:1002:\n";
  for (const bool inPlace : {false, true}) {
    auto admin = AdminClient();
    ASSERT_EQ(admin->Get("/api/history").status, 200);
    WriteInTree(tree_, "/etc/group", without, inPlace);
    const Reply read = admin->Get("/api/history");
    EXPECT_EQ(read.status, 403) << read.body;
    EXPECT_EQ(admin->Get("/api/session").status, 401) << "the session has ended";
    WriteInTree(tree_, "/etc/group", before, false);
  }
  EXPECT_EQ(LogLinesWith("session of admin from 127.0.0.1 ended: no longer an administrator").size(),
            2u)
      << server_.Log();
}

}  // namespace
}  // namespace zevo::test
