// A session ends at its next request, a read as well, once its user's shadow
// entry changed by whatever tool wrote it, once the account expired or its
// password aged out, or once its user left the administrators; other
// sessions stand.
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

// Each case's line differs from a usable one that the login begins with:
// the expiry and the password's age end a session though the hash and its
// date stay the same.
TEST_F(SessionEndTest, AShadowEntryChangedByAnyToolEndsItsUsersSessionsAtTheNextRequest) {
  StartServer();
  const char* const usable = "admin:$y$j9T$abcdefgh$0123456789abcdef:19700:0:99999:7:::";
  const struct {
    const char* what;
    const char* line;
    bool inPlace;
    const char* why;
  } cases[] = {
      {"a new hash (chpasswd)", "admin:$y$j9T$ijklmnop$0123456789abcdef:19700:0:99999:7:::", false,
       "the password changed since the login"},
      {"an expiry day passed (usermod -e 1970-01-02)",
       "admin:$y$j9T$abcdefgh$0123456789abcdef:19700:0:99999:7::1:", true,
       "the account has expired"},
      {"a maximum age passed (chage -M 30)",
       "admin:$y$j9T$abcdefgh$0123456789abcdef:19700:0:30:7:::", false,
       "the password has expired"},
      {"the hash locked (usermod -L)", "admin:!$y$j9T$abcdefgh$0123456789abcdef:19700:0:99999:7:::",
       true, "the account was locked"},
      {"the date of the last change (chage -d 0)",
       "admin:$y$j9T$abcdefgh$0123456789abcdef:0:0:99999:7:::", true,
       "the password changed since the login"},
  };
  for (const auto& c : cases) {
    WriteInTree(tree_, "/etc/shadow", WithAdminLine(TreeFile("/etc/shadow"), usable), false);
    auto admin = AdminClient();
    auto backup = Client();
    ASSERT_EQ(backup->Login("backup", "backup-password").status, 200);
    ASSERT_EQ(admin->Get("/api/session").status, 200) << c.what;
    const size_t before = LogLinesWith(std::string("ended: ") + c.why).size();
    const std::string text = WithAdminLine(TreeFile("/etc/shadow"), c.line);
    WriteInTree(tree_, "/etc/shadow", text, c.inPlace);
    const Reply ended = admin->Get("/api/session");
    EXPECT_EQ(ended.status, 401) << c.what << ": " << ended.body;
    EXPECT_EQ(admin->Get("/api/list").status, 401) << c.what;
    EXPECT_EQ(backup->Get("/api/session").status, 200) << c.what << ": another user's stands";
    EXPECT_EQ(LogLinesWith(std::string("session of admin from 127.0.0.1 ended: ") + c.why).size(),
              before + 1)
        << c.what << "\n" << server_.Log();
  }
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
