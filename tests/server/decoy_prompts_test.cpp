// The prompt a refused first step is asked: learned from PAM, kept across
// restarts, and before any was seen taken from the PAM file's module.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "server/login/decoy_prompts.h"
#include "server/login/pam_stack_file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace zevo::server {
namespace {

// The pam_oath line is commented out, so this stack has no module after pam_unix that could ask
// for a second step, and the tests expect no prompt at all.
constexpr char kPasswordOnly[] =
    "auth      required  pam_succeed_if.so quiet_success uid >= 1000 uid <= 59999\n"
    "auth      required  pam_unix.so\n"
    "#auth      required  pam_oath.so usersfile=/etc/zevo/totp window=1 digits=6\n"
    "account   required  pam_unix.so\n";
// The bracketed control field holds spaces, so the module name is not simply the third word of the
// line.
constexpr char kWithOath[] =
    "auth      required  pam_unix.so\n"
    "auth [success=ok user_unknown=ignore default=die] pam_oath.so usersfile=/etc/zevo/totp\n";
// The module is given by its full path here, while the state file in the tests below names it as
// pam_radius_auth.so alone.
constexpr char kWithOther[] =
    "auth      required  pam_unix.so\n"
    "auth      required  /lib/security/pam_radius_auth.so\n";

class DecoyPromptsTest : public ::testing::Test {
 protected:
  void WritePam(const std::string& text) { std::ofstream(pam_) << text; }

  // The message is there so that PromptFor can check it is dropped: what one user's login was told
  // must not be shown to another name.
  LoginStep Asked(const std::string& prompt) {
    LoginStep step;
    step.asking = true;
    step.prompt = prompt;
    step.messages = {"a note for this login alone"};
    return step;
  }

  // Folds the step into one string to compare: "(none)" when no step is offered, and " (echo)"
  // added when the typed answer would be shown.
  std::string PromptFor(DecoyPrompts& decoys, const std::string& user) {
    const std::optional<LoginStep> step = decoys.For(user);
    if (!step) return "(none)";
    EXPECT_TRUE(step->asking);
    EXPECT_TRUE(step->messages.empty());
    return step->prompt + (step->echo ? " (echo)" : "");
  }

  // Declared first because the two paths below are built from it, and members are initialised in
  // order of declaration.
  const test::TempFolder folder_{"zevo-decoys"};
  const std::string pam_ = folder_.path() + "/zevo-admin";
  const std::string state_ = folder_.path() + "/login-prompt";
};

TEST_F(DecoyPromptsTest, BeforeAnyPromptTheModuleOfThePamFileTellsTheWords) {
  struct Case {
    const char* pam;
    const char* expected;
  };
  const Case cases[] = {
      {kPasswordOnly, "(none)"},
      {kWithOath, "One-time password (OATH) for `nobody': "},
      {kWithOther, "One-time code: "},
      {"@include common-auth\n", "One-time code: "},
  };
  for (const Case& c : cases) {
    WritePam(c.pam);
    DecoyPrompts decoys(state_, pam_);
    decoys.Load();
    EXPECT_EQ(PromptFor(decoys, "nobody"), c.expected) << c.pam;
  }
  // A PAM file that cannot be read yields the general words, not "(none)", which is kept for a
  // stack seen to ask nothing more.
  DecoyPrompts unreadable(state_, folder_.path() + "/missing");
  EXPECT_EQ(PromptFor(unreadable, "nobody"), "One-time code: ");
}

TEST_F(DecoyPromptsTest, ALearnedPromptIsKeptAcrossRestartsForItsModule) {
  WritePam(kWithOther);
  {
    DecoyPrompts decoys(state_, pam_);
    decoys.Load();
    // "me" is in "time" too: the name is the last place it appears.
    LoginStep step = Asked("Radius one-time 100% code for me: ");
    step.echo = true;
    decoys.Saw("me", step);
    // Only the last "me" gives way to "nobody"; "time" and the percent sign stay as they were. The
    // two spaces are the prompt's own last one and the one before "(echo)".
    EXPECT_EQ(PromptFor(decoys, "nobody"), "Radius one-time 100% code for nobody:  (echo)");
  }
  struct stat status {};
  ASSERT_EQ(stat(state_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // A new object shares only the state file with the first, so the learned prompt and its echo
  // flag must come from disk.
  DecoyPrompts restarted(state_, pam_);
  restarted.Load();
  EXPECT_EQ(PromptFor(restarted, "nobody"), "Radius one-time 100% code for nobody:  (echo)");

  // Another module in the file: its own words, not the other's.
  WritePam(kWithOath);
  // No Load follows the rewrite, so the PAM file is looked at again when a prompt is asked for.
  EXPECT_EQ(PromptFor(restarted, "nobody"), "One-time password (OATH) for `nobody': ");
  WritePam(kPasswordOnly);
  EXPECT_EQ(PromptFor(restarted, "nobody"), "(none)") << "a stack that asks nothing more";
}

TEST_F(DecoyPromptsTest, AStateFileThatIsNoneIsIgnored) {
  WritePam(kWithOther);
  // In turn: an empty file, no module line, an echo that is neither 0 nor 1, and a last line
  // without its newline, as a file cut short would have.
  for (const char* text : {"", "echo=0\nprompt=x\n", "module=pam_radius_auth.so\necho=2\nprompt=x\n",
                           "module=pam_radius_auth.so\necho=0\nprompt=x"}) {
    std::ofstream(state_) << text;
    DecoyPrompts decoys(state_, pam_);
    decoys.Load();
    EXPECT_EQ(PromptFor(decoys, "nobody"), "One-time code: ") << text;
  }
  // A prompt that could not be read back is used, but never written.
  std::ofstream(state_) << "module=pam_radius_auth.so\necho=0\nprompt=kept\n";
  DecoyPrompts decoys(state_, pam_);
  // The line break would spread the prompt over two lines of a file that holds one field a line,
  // so the earlier content must stay byte for byte.
  decoys.Saw("admin", Asked("two\nlines"));
  EXPECT_EQ(test::FileText(state_), "module=pam_radius_auth.so\necho=0\nprompt=kept\n");
}

}  // namespace
}  // namespace zevo::server
