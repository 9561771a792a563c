// The server's login check against a sandboxed copy of the sample tree: the
// tree's /etc/pam.d/zevo-admin, /etc/passwd, /etc/shadow and /etc/group are
// what PAM and the account database see. Passwords are set with
// `zevo-api passwd`, so a login also proves what that command stores; the
// accounts that command refuses (those the login never takes) get their
// hashes written here.
#include <crypt.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/login/pam_login.h"
#include "tests/support/process.h"
#include "tests/support/file_text.h"
#include "sandbox/sandbox.h"
#include "tests/support/sample_tree.h"

namespace zevo::test {
namespace {

using server::CheckLogin;
using server::LoginResult;

const std::string kHost = ZEVO_API_PROGRAM;
const std::string kLongPassword(511, 'w');
constexpr std::chrono::milliseconds kRejectionTime{400};

// Accounts added to the copy beside the sample's admin (member of
// "administrators", gid 1002, through the group file) and guest.
constexpr char kExtraPasswd[] =
    "chief:x:1003:1002:Primary group administrators:/nonexistent:/usr/sbin/nologin\n"
    "clerk:x:1004:1004:Not an administrator:/nonexistent:/usr/sbin/nologin\n"
    "expired:x:1005:1005:Account expired:/nonexistent:/usr/sbin/nologin\n"
    "locked:x:1006:1006:No usable password:/nonexistent:/usr/sbin/nologin\n"
    "longpw:x:1007:1007:Longest password:/nonexistent:/usr/sbin/nologin\n"
    "sysadm:x:999:999:System account:/nonexistent:/usr/sbin/nologin\n";
constexpr char kExtraShadow[] =
    "chief:!:19700:0:99999:7:::\n"
    "clerk:!:19700:0:99999:7:::\n"
    "expired:!:19700:0:99999:7::1:\n"
    "locked:!:19700:0:99999:7:::\n"
    "longpw:!:19700:0:99999:7:::\n"
    "sysadm:!:19700:0:99999:7:::\n";
// The sample's group file with every extra account an administrator (clerk
// excepted), root and a system account included.
constexpr char kGroups[] =
    "root:x:0:\n"
    "nogroup:x:65534:\n"
    "guest:x:1000:\n"
    "admin:x:1001:\n"
    "administrators:x:1002:admin,root,nobody,guest,expired,locked,longpw,sysadm\n"
    "clerk:x:1004:\n";

struct Account {
  const char* user;
  std::string password;
  bool byPasswd;  // false: `zevo-api passwd` refuses it, so the hash is written here
};
const std::vector<Account> kPasswords = {
    {"admin", "correct horse", true}, {"chief", "battery staple", true},
    {"clerk", "clerk's own", false},  {"expired", "too late", true},
    {"longpw", kLongPassword, true},  {"sysadm", "system", false},
    {"root", "root's own", false},    {"nobody", "nobody's", false},
};

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

// Puts a yescrypt hash of `password` in `user`'s line of the shadow file.
bool WriteHash(const std::string& shadowPath, const std::string& user,
               const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  struct crypt_data work {};
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) return false;
  const char* hash = crypt_r(password.c_str(), salt, &work);
  if (hash == nullptr || hash[0] == '*') return false;
  std::string shadow = FileText(shadowPath);
  const std::string start = user + ":";
  const std::string::size_type line =
      shadow.compare(0, start.size(), start) == 0 ? 0 : shadow.find("\n" + start);
  if (line == std::string::npos) return false;
  const std::string::size_type field = shadow.find(':', line + (line == 0 ? 0 : 1)) + 1;
  shadow.replace(field, shadow.find(':', field) - field, hash);
  std::ofstream(shadowPath, std::ios::trunc) << shadow;
  return true;
}

class PamLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    tree_ = CopySampleTree(&error);
    ASSERT_FALSE(tree_.empty()) << error;
    Append(tree_ + "/etc/passwd", kExtraPasswd);
    Append(tree_ + "/etc/shadow", kExtraShadow);
    std::ofstream(tree_ + "/etc/group", std::ios::trunc) << kGroups;
    // guest as the module leaves it for Samba's guest access: no password.
    std::string shadow = FileText(tree_ + "/etc/shadow");
    shadow.replace(shadow.find("guest:!:"), 8, "guest::");
    std::ofstream(tree_ + "/etc/shadow", std::ios::trunc) << shadow;
    for (const Account& account : kPasswords) {
      if (!account.byPasswd) {
        ASSERT_TRUE(WriteHash(tree_ + "/etc/shadow", account.user, account.password))
            << account.user;
        continue;
      }
      const ProcessResult run =
          RunWithInput({kHost, "--root", tree_, "passwd", account.user}, account.password + "\n");
      ASSERT_EQ(run.exitCode, 0) << account.user << ": " << run.err;
    }
    ASSERT_TRUE(sandbox::Mount(tree_, &error)) << error;
    server::SetRejectionTime(kRejectionTime);
  }
  static void TearDownTestSuite() {
    server::SetRejectionTime(server::kDefaultRejectionTime);
    std::string error;
    EXPECT_TRUE(sandbox::Unmount(&error)) << error;
    if (!tree_.empty()) {
      EXPECT_TRUE(RemoveTree(tree_, &error)) << error;
    }
  }

  static std::string tree_;
};
std::string PamLoginTest::tree_;

const char* Name(LoginResult result) {
  switch (result) {
    case LoginResult::kAccepted: return "accepted";
    case LoginResult::kRejected: return "rejected";
    case LoginResult::kNotAdministrator: return "not an administrator";
    case LoginResult::kPrompted: return "prompted";
  }
  return "?";
}

TEST_F(PamLoginTest, EveryCaseAtOnceFromThreadsOfItsOwn) {
  struct Case {
    const char* what;
    std::string user;
    std::string password;
    LoginResult expected;
  };
  const std::vector<Case> cases = {
      {"member through the group file", "admin", "correct horse", LoginResult::kAccepted},
      {"member through the primary group", "chief", "battery staple", LoginResult::kAccepted},
      {"longest password passwd takes", "longpw", kLongPassword, LoginResult::kAccepted},
      {"right password, not a member", "clerk", "clerk's own", LoginResult::kNotAdministrator},
      {"wrong password", "admin", "correct horse!", LoginResult::kRejected},
      {"wrong password of a non-member", "clerk", "wrong", LoginResult::kRejected},
      {"no such user", "nosuch", "correct horse", LoginResult::kRejected},
      {"password cut at a NUL", "admin", std::string("correct horse\0x", 15),
       LoginResult::kRejected},
      {"empty user", "", "correct horse", LoginResult::kRejected},
      {"user name with a NUL", std::string("admin\0x", 7), "correct horse",
       LoginResult::kRejected},
      {"root, a member with a password", "root", "root's own", LoginResult::kRejected},
      {"system account, a member", "sysadm", "system", LoginResult::kRejected},
      {"nobody, a member", "nobody", "nobody's", LoginResult::kRejected},
      {"expired account", "expired", "too late", LoginResult::kRejected},
      {"no usable password (!)", "locked", "!", LoginResult::kRejected},
      {"empty password field, empty password", "guest", "", LoginResult::kRejected},
      {"empty password field, any password", "guest", "anything", LoginResult::kRejected},
  };
  struct Outcome {
    LoginResult result = LoginResult::kAccepted;
    std::chrono::steady_clock::duration took{};
  };
  // Each case twice, all on threads of their own at once.
  constexpr size_t kRounds = 2;
  std::vector<Outcome> outcomes(cases.size() * kRounds);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    threads.emplace_back([&cases, &outcomes, i] {
      const Case& c = cases[i % cases.size()];
      const auto start = std::chrono::steady_clock::now();
      outcomes[i].result = CheckLogin(c.user, c.password, "192.0.2.1");
      outcomes[i].took = std::chrono::steady_clock::now() - start;
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (size_t i = 0; i < outcomes.size(); ++i) {
    const Case& c = cases[i % cases.size()];
    EXPECT_EQ(outcomes[i].result, c.expected)
        << c.what << ": " << Name(outcomes[i].result) << ", expected " << Name(c.expected);
    // A non-administrator's right password waits as long as a wrong one.
    if (c.expected != LoginResult::kAccepted) {
      EXPECT_GE(outcomes[i].took, kRejectionTime) << c.what << " was refused early";
    }
  }
}

// The sample tree as shipped: admin has no usable password until one is set.
TEST_F(PamLoginTest, TheRejectionTimeDoesNotDependOnWhetherTheUserExists) {
  std::vector<std::chrono::steady_clock::duration> took;
  for (const char* user : {"nosuch", "admin", "nosuch", "admin"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckLogin(user, "not the password", "192.0.2.1"), LoginResult::kRejected) << user;
    took.push_back(std::chrono::steady_clock::now() - start);
  }
  for (const auto& time : took) {
    EXPECT_GE(time, kRejectionTime);
    // Far above what a check costs, so only a missing wait or a stray
    // second one can cross it.
    EXPECT_LT(time, kRejectionTime + std::chrono::milliseconds(1500));
  }
}

}  // namespace
}  // namespace zevo::test
