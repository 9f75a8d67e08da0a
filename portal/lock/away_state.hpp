#pragma once
// When an absence counts, and what a sign of return should do about it.
// Times come in as numbers so the rule stays a plain function.
#include <optional>
#include <string_view>

namespace qlm {

// Switching to another app is not being away; only these four are.
struct AwayState {
  bool hidden = false;
  bool minimized = false;
  bool screenLocked = false;
  bool asleep = false;

  bool returned() const { return !hidden && !minimized && !screenLocked && !asleep; }
  bool operator==(const AwayState&) const = default;
};

enum class ReturnLockDecision { keepCounting, noLock, lock };

// NaN in either number counts as "long enough": an unknown absence locks.
ReturnLockDecision returnLockDecision(const AwayState& away, double awaySeconds, double lockAfterSeconds,
                                      bool showsSignInOnly, bool otherWindowsOpen);

// The main page is the practice's sign-in form, where nothing private shows.
bool showsSignInOnly(std::optional<std::string_view> currentPath, bool onPractice);

}  // namespace qlm
