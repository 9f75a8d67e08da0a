/*
 * Checks the rule that decides whether a return locks the window, using tables of inputs with the
 * expected decision. AwayState says whether the user is back, showsSignInOnly whether the page is
 * just the sign-in form, and returnLockDecision combines those with the two times. Most tests feed
 * that last function plain flags; the final one chains it with showsSignInOnly. Each row carries a
 * reason that is printed when it fails.
 */
#include "portal/lock/away_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace qlm;

namespace {
// No field is set, so returned() is true and the decision goes on to the times.
constexpr AwayState back{};
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(AwayState, ReturnedOnlyWhenNoFieldIsSet) {
  struct Row {
    AwayState state;
    bool returned;
    const char* why;
  };
  // Each field is also set alone, so dropping any one of the four from returned() makes a row
  // fail.
  const Row rows[] = {
      {{false, false, false, false}, true, "nothing set"}, {{true, false, false, false}, false, "hidden"},
      {{false, true, false, false}, false, "minimized"},   {{false, false, true, false}, false, "screen locked"},
      {{false, false, false, true}, false, "asleep"},      {{true, true, true, true}, false, "everything set"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.state.returned(), row.returned) << row.why;
}

TEST(AwayState, EqualWhenAllFourFieldsAreEqual) {
  EXPECT_EQ((AwayState{true, false, true, false}), (AwayState{true, false, true, false}));
  EXPECT_NE((AwayState{true, false, true, false}), (AwayState{true, false, false, false}));
  EXPECT_NE((AwayState{false, false, false, true}), back);
}

TEST(ReturnLockDecision, FollowsTheRuleTableTopToBottom) {
  using enum ReturnLockDecision;
  struct Row {
    AwayState away;
    double seconds;
    double after;
    bool signInOnly;
    bool others;
    ReturnLockDecision result;
    const char* why;
  };
  const AwayState minimized{false, true, false, false};
  // The rows follow the order of the checks: still away, then too short, then the sign-in
  // exemption. The first two pair a long absence with different flags to show that being away
  // outranks them.
  const Row rows[] = {
      {minimized, 3600, 60, false, false, keepCounting, "still away: any numbers keep counting"},
      {minimized, 3600, 60, true, true, keepCounting, "still away with sign-in page and windows"},
      {{false, false, true, false}, 3600, 60, false, false, keepCounting, "screen still locked"},
      {{false, false, false, true}, 0, 60, false, false, keepCounting, "still asleep"},
      {back, 59, 60, false, false, noLock, "back before the time"},
      {back, 59, 60, true, true, noLock, "short absence ignores the page and windows"},
      {back, 3600, 60, false, false, lock, "long absence on an app page"},
      {back, 3600, 60, false, true, lock, "long absence on an app page with windows"},
      {back, 3600, 60, true, true, lock, "sign-in page but a child window is open"},
      {back, 3600, 60, true, false, noLock, "only the sign-in page shows"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(returnLockDecision(row.away, row.seconds, row.after, row.signInOnly, row.others), row.result) << row.why;
  }
}

TEST(ReturnLockDecision, ExactlyTheLockAfterTimeLocks) {
  using enum ReturnLockDecision;
  struct Row {
    double seconds;
    double after;
    ReturnLockDecision result;
    const char* why;
  };
  // The limit itself belongs to the lock side: 60 < 60 is false, so 60 s locks, while 59.999 < 60
  // holds and doesn't. A negative absence is below the limit and counts as short.
  const Row rows[] = {
      {59.0, 60.0, noLock, "hidden 59 s with the 1-minute setting"},
      {59.999, 60.0, noLock, "just under"},
      {60.0, 60.0, lock, "exactly 60 s"},
      {300.0, 300.0, lock, "exactly 5 minutes"},
      {899.9, 900.0, noLock, "just under 15 minutes"},
      {900.0, 900.0, lock, "exactly 15 minutes"},
      {-5.0, 60.0, noLock, "clock went backwards"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(returnLockDecision(back, row.seconds, row.after, false, false), row.result) << row.why;
  }
}

TEST(ReturnLockDecision, NotANumberCountsAsLongEnough) {
  using enum ReturnLockDecision;
  // Comparisons with NaN are false, so !(NaN < 60) is true and the absence is long enough.
  // Rewriting the check as awaySeconds >= lockAfterSeconds would turn these three into noLock.
  EXPECT_EQ(returnLockDecision(back, notANumber, 60, false, false), lock);
  EXPECT_EQ(returnLockDecision(back, 1, notANumber, false, false), lock);
  EXPECT_EQ(returnLockDecision(back, notANumber, notANumber, false, false), lock);
  // NaN settles only the time. The exemption for a lone sign-in page is still applied after it.
  EXPECT_EQ(returnLockDecision(back, notANumber, 60, true, false), noLock) << "sign-in only still spares the lock";
  // Hidden is checked before the times, so NaN isn't reached.
  EXPECT_EQ(returnLockDecision({true, false, false, false}, notANumber, 60, false, false), keepCounting);
}

TEST(ShowsSignInOnly, IsTheSignInFormOnThePracticeOrigin) {
  struct Row {
    std::optional<std::string> path;
    bool onPractice;
    bool result;
    const char* why;
  };
  // "/signin" is 7 characters long, so a longer path is judged by the character at index 7:
  // "/signin/reset" has a slash there and matches, "/signinx" has an x and doesn't.
  const Row rows[] = {
      {"/signin", true, true, "the sign-in page"},
      {"/signin/", true, true, "trailing slash"},
      {"/signin/reset", true, true, "below /signin/"},
      {"/signin", false, false, "/signin on another origin"},
      {"/signinx", true, false, "continues with a letter"},
      {"/signin-help", true, false, "continues with a dash"},
      {"/SIGNIN", true, false, "case matters"},
      {"/portal", true, false, "an app page"},
      {"/", true, false, "the root"},
      {"", true, false, "empty path"},
      {std::nullopt, true, false, "no path"},
  };
  for (const auto& row : rows) {
    // Stays empty for nullopt, which keeps "no path" apart from an empty path. Otherwise it views
    // the row's own string, which outlives the call.
    std::optional<std::string_view> path;
    if (row.path) path = *row.path;
    EXPECT_EQ(showsSignInOnly(path, row.onPractice), row.result) << row.why;
  }
}

TEST(ReturnLockDecision, ScreenLockedForAnHourOnTheSignInPage) {
  // 3600 s is past the 300 s limit in all three checks, so only the page and the other windows
  // change the result.
  const bool signInOnly = showsSignInOnly("/signin", true);
  EXPECT_EQ(returnLockDecision(back, 3600, 300, signInOnly, false), ReturnLockDecision::noLock);
  EXPECT_EQ(returnLockDecision(back, 3600, 300, signInOnly, true), ReturnLockDecision::lock);
  EXPECT_EQ(returnLockDecision(back, 3600, 300, showsSignInOnly("/signin", false), false), ReturnLockDecision::lock)
      << "/signin on another origin is not sign-in only";
}
