// The logins waiting for their next answer: where they may wait, for how
// long, and that a pause between steps is no guess for the throttle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "server/login/login_steps.h"
#include "server/login/login_throttle.h"

namespace zevo::server {
namespace {

using Clock = LoginSteps::Clock;

// Counts the conversations ended, as a PAM dialog's thread would end.
class CountedDialog : public LoginDialog {
 public:
  // The counter is borrowed, so it must outlive the dialog: each test declares it before `steps`,
  // and a login still held when `steps` is destroyed can count its end.
  explicit CountedDialog(std::atomic<int>* ended) : ended_(ended) {}
  ~CountedDialog() override { ++*ended_; }
  LoginStep Answer(const std::string&) override { return LoginStep{}; }

 private:
  std::atomic<int>* ended_;
};

// The returned login owns its dialog, so `ended` rises when the login is destroyed, whoever holds
// it by then.
PendingLogin Waiting(const std::string& address, std::atomic<int>* ended) {
  PendingLogin login;
  login.user = "admin";
  login.address = address;
  login.dialog = std::make_unique<CountedDialog>(ended);
  return login;
}

TEST(LoginStepsTest, BoundedByAddressAndInAllWithPlacesKeptForKnownLogins) {
  std::atomic<int> ended{0};
  // Two places for strangers, one login per address and one further place for known logins: three
  // can wait in all.
  LoginSteps steps(LoginSteps::Sizes{2, 1, 1, std::chrono::seconds(120)});
  const auto now = Clock::now();
  EXPECT_NE(steps.Keep(Waiting("192.0.2.1", &ended), false, now), "");
  EXPECT_EQ(steps.Keep(Waiting("192.0.2.1", &ended), false, now), "") << "one per address";
  EXPECT_NE(steps.Keep(Waiting("192.0.2.2", &ended), false, now), "");
  EXPECT_EQ(steps.Keep(Waiting("192.0.2.3", &ended), false, now), "") << "strangers' places full";
  EXPECT_NE(steps.Keep(Waiting("192.0.2.4", &ended), true, now), "") << "a known login's place";
  EXPECT_EQ(steps.Keep(Waiting("192.0.2.5", &ended), true, now), "") << "every place full";
  // Six logins were offered and three refused, so three dialogs have ended while the other three
  // still wait.
  EXPECT_EQ(ended, 3) << "a login without a place ends its conversation";
  EXPECT_EQ(steps.waiting(), 3);
}

TEST(LoginStepsTest, ATokenIsSpentOnceAndExpiresWithItsConversation) {
  std::atomic<int> ended{0};
  LoginSteps steps(LoginSteps::Sizes{});
  const auto now = Clock::now();
  const std::string token = steps.Keep(Waiting("192.0.2.1", &ended), false, now);
  ASSERT_EQ(token.size(), 64u);
  // A take that fails must leave the login in place: the right address still gets it with the same
  // token below.
  EXPECT_EQ(steps.Take(token, "192.0.2.9", now), nullptr) << "another address";
  EXPECT_EQ(steps.Take(token + "0", "192.0.2.1", now), nullptr);
  // `taken` keeps this login alive to the end of the test, so its dialog is not in the count of 1
  // below.
  std::unique_ptr<PendingLogin> taken = steps.Take(token, "192.0.2.1", now);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->user, "admin");
  EXPECT_EQ(steps.Take(token, "192.0.2.1", now), nullptr) << "spent";

  const std::string late = steps.Keep(Waiting("192.0.2.1", &ended), false, now);
  // The time is passed in, so nothing sleeps; at exactly 120 s the login has already expired.
  EXPECT_EQ(steps.Take(late, "192.0.2.1", now + std::chrono::seconds(120)), nullptr);
  EXPECT_EQ(ended, 1) << "the expired login's conversation ended";
  EXPECT_EQ(steps.waiting(), 0);
}

TEST(LoginStepsTest, ADecoyNamesTheUserAsTheLastRealPromptDid) {
  LoginSteps steps(LoginSteps::Sizes{});
  EXPECT_FALSE(steps.DecoyFor("nobody").has_value()) << "no prompt seen yet";
  LoginStep seen;
  seen.asking = true;
  // The prompt carries the user's name, so a decoy that repeated it unchanged would show `admin'
  // to someone who typed another name.
  seen.prompt = "One-time password (OATH) for `admin': ";
  seen.messages = {"a note for admin alone"};
  steps.SawPrompt("admin", seen);
  const std::optional<LoginStep> decoy = steps.DecoyFor("nobody");
  ASSERT_TRUE(decoy.has_value());
  EXPECT_EQ(decoy->prompt, "One-time password (OATH) for `nobody': ");
  EXPECT_TRUE(decoy->asking);
  EXPECT_TRUE(decoy->messages.empty());
}

TEST(LoginThrottleTest, APauseBetweenStepsCountsAsNoFailure) {
  LoginThrottle::Limits limits;
  limits.pairFailures = 2;
  LoginThrottle throttle(limits);
  // Five rounds against a limit of two: if a pause counted as a failure, the third Begin would be
  // refused.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(throttle.Begin("admin", "192.0.2.1", false).admitted) << i;
    throttle.Pause("admin", "192.0.2.1");
  }
  ASSERT_TRUE(throttle.Begin("admin", "192.0.2.1", false).admitted);
  throttle.End("admin", "192.0.2.1", false);
  ASSERT_TRUE(throttle.Begin("admin", "192.0.2.1", false).admitted);
  throttle.End("admin", "192.0.2.1", false);
  // Two real failures reach the limit, which shows that it was in force during the pauses too.
  EXPECT_FALSE(throttle.Begin("admin", "192.0.2.1", false).admitted);
}

}  // namespace
}  // namespace zevo::server
