// zevo-api --root DIR passwd USER, run as a process on a fresh copy of the
// sample tree: the stored hash, the file's mode, and every refusal leaving
// /etc/shadow as it was.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/file_text.h"
#include "tests/support/sample_tree.h"

namespace zevo::test {
namespace {

const std::string kHost = ZEVO_API_PROGRAM;

std::string ReadText(const std::string& path) { return FileText(path, "<missing>"); }

// The fields of `user`'s line of a shadow(5) text; empty when there is none.
std::vector<std::string> ShadowFields(const std::string& shadow, const std::string& user) {
  // Splits on newlines, then on colons. The account must match the whole first field, so a name
  // that merely begins with `user` is passed over.
  std::istringstream lines(shadow);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
    // getline gives no field after a final colon. A line such as admin:!:19700:0:99999:7::: splits
    // into eight, and this adds the empty ninth that shadow(5) lines end with.
    if (line.back() == ':') fields.emplace_back();
    if (!fields.empty() && fields[0] == user) return fields;
  }
  return {};
}

class PasswdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    tree_ = CopySampleTree(&error);
    ASSERT_FALSE(tree_.empty()) << error;
    // As a plain copy leaves it: readable by everyone.
    ASSERT_EQ(chmod(Shadow().c_str(), 0644), 0);
  }
  void TearDown() override {
    std::string error;
    if (!tree_.empty()) {
      EXPECT_TRUE(RemoveTree(tree_, &error)) << error;
    }
  }
  std::string Shadow() const { return tree_ + "/etc/shadow"; }
  // Adds an account with no usable password, in "administrators" when asked.
  void AddAccount(const std::string& user, unsigned uid, bool administrator) {
    std::ofstream(tree_ + "/etc/passwd", std::ios::app)
        << user << ":x:" << uid << ":" << uid << "::/nonexistent:/usr/sbin/nologin\n";
    std::ofstream(Shadow(), std::ios::app) << user << ":!:19700:0:99999:7:::\n";
    std::string group = ReadText(tree_ + "/etc/group");
    group += user + ":x:" + std::to_string(uid) + ":\n";
    if (administrator) {
      const std::string::size_type line = group.find("administrators:");
      const std::string::size_type end = group.find('\n', line);
      group.insert(end, "," + user);
    }
    std::ofstream(tree_ + "/etc/group", std::ios::trunc) << group;
  }
  ProcessResult Passwd(const std::string& user, const std::string& input) const {
    return RunWithInput({kHost, "--root", tree_, "passwd", user}, input);
  }

  std::string tree_;
};

TEST_F(PasswdTest, StoresAHashOfTheOneLineReadAndNarrowsTheMode) {
  // Kept to show at the end that --root confined the change to the copy and the machine's own file
  // was not touched.
  const std::string machineShadow = ReadText("/etc/shadow");
  const std::string before = ReadText(Shadow());
  const ProcessResult run = Passwd("admin", "correct horse\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::string after = ReadText(Shadow());
  const std::vector<std::string> fields = ShadowFields(after, "admin");
  ASSERT_EQ(fields.size(), 9u) << after;
  // yescrypt where libcrypt has it (Debian 12 does), SHA-512 otherwise.
  EXPECT_TRUE(fields[1].rfind("$y$", 0) == 0 || fields[1].rfind("$6$", 0) == 0) << fields[1];
  struct crypt_data work {};
  // The stored hash doubles as the setting: crypt_r takes the method and salt from its start, so
  // the same password gives the same string again. Had the newline been hashed too, the two would
  // differ.
  const char* again = crypt_r("correct horse", fields[1].c_str(), &work);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(fields[1], again) << "the hash is not of the line without its newline";
  EXPECT_EQ(after.find("correct horse"), std::string::npos);
  EXPECT_NE(fields[2], "19700") << "the day of the last change was not set";
  for (const char* other : {"root", "nobody", "guest"}) {
    EXPECT_EQ(ShadowFields(after, other), ShadowFields(before, other)) << other;
  }

  struct stat info {};
  ASSERT_EQ(stat(Shadow().c_str(), &info), 0);
  // SetUp left the file at 0644, so 0640 can only come from the command.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(ReadText("/etc/shadow"), machineShadow);
}

TEST_F(PasswdTest, AFinalNewlineIsOptionalAndAnotherAccountCanBeSet) {
  AddAccount("backup", 1003, true);
  ASSERT_EQ(Passwd("backup", "no newline").exitCode, 0);
  // Each change is counted for a running server, which ends older sessions.
  ASSERT_EQ(Passwd("admin", "first\n").exitCode, 0);
  ASSERT_EQ(Passwd("admin", "second\n").exitCode, 0);
  EXPECT_EQ(ReadText(tree_ + "/var/lib/zevo/password-changes"), "admin 2\nbackup 1\n");
  const std::vector<std::string> fields = ShadowFields(ReadText(Shadow()), "backup");
  ASSERT_EQ(fields.size(), 9u);
  struct crypt_data work {};
  EXPECT_EQ(fields[1], crypt_r("no newline", fields[1].c_str(), &work));
}

TEST_F(PasswdTest, RefusalsLeaveTheShadowFileAsItWas) {
  struct Case {
    const char* what;
    std::string user;
    std::string input;
    const char* message;  // part of the error on stderr
  };
  // The newline does not count towards the length, so 512 letters are one over the limit. The NUL
  // case passes its length, 8, because a string built from the bare literal would stop at the NUL.
  const std::vector<Case> cases = {
      {"unknown account", "nosuch", "secret\n", "no account nosuch"},
      {"account name with a colon", "ad:min", "secret\n", "not an account name"},
      {"empty input", "admin", "", "empty"},
      {"empty line", "admin", "\n", "empty"},
      {"two lines", "admin", "secret\nsecret\n", "more than one line"},
      {"NUL byte", "admin", std::string("sec\0ret\n", 8), "NUL"},
      {"512 bytes", "admin", std::string(512, 'p') + "\n", "longer than 511"},
      {"far too long", "admin", std::string(100000, 'p'), "longer than 511"},
  };
  // Read once for all cases, since none of them may change the file.
  const std::string before = ReadText(Shadow());
  for (const Case& c : cases) {
    const ProcessResult run = Passwd(c.user, c.input);
    // Every refusal exits with 2, so only the message shows that the input was refused for the
    // expected reason.
    EXPECT_EQ(run.exitCode, 2) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(ReadText(Shadow()), before) << c.what;
  }
}

// Only accounts the page's login can take: the uids its PAM file admits,
// in the group administrators. Any other is refused before the password is
// read, with the reason.
TEST_F(PasswdTest, AccountsTheLoginWouldRefuseAreRefusedWithTheReason) {
  AddAccount("service", 999, true);
  AddAccount("highest", 59999, true);
  AddAccount("beyond", 60000, true);
  const struct {
    const char* user;
    int exitCode;
    const char* message;  // part of stderr
  } cases[] = {
      {"root", 2, "root (uid 0) can never sign in to the administration page"},
      {"nobody", 2, "nobody (uid 65534) can never sign in"},
      {"service", 2, "service (uid 999) can never sign in"},
      {"beyond", 2, "beyond (uid 60000) can never sign in"},
      {"guest", 2, "guest is not in the group administrators"},
      {"highest", 0, ""},
      {"admin", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string before = ReadText(Shadow());
    const ProcessResult run = Passwd(c.user, "secret\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.exitCode != 0) {
      EXPECT_EQ(ReadText(Shadow()), before);
    } else {
      EXPECT_NE(ShadowFields(ReadText(Shadow()), c.user)[1], "!");
    }
  }
  // The bounds are the login's own.
  const std::string pam = ReadText(tree_ + "/etc/pam.d/zevo-admin");
  EXPECT_NE(pam.find("uid >= 1000 uid <= 59999"), std::string::npos) << pam;
}

TEST_F(PasswdTest, ThePasswordIsNeverTakenFromTheCommandLine) {
  // The password is also on stdin, so a command that merely ignored the extra word would succeed
  // and store a hash. The field still being "!" shows that nothing was stored.
  const ProcessResult run =
      RunWithInput({kHost, "--root", tree_, "passwd", "admin", "secret"}, "secret\n");
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(ShadowFields(ReadText(Shadow()), "admin")[1], "!");
}

}  // namespace
}  // namespace zevo::test
