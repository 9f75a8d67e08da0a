#include "portal/lock/away_state.hpp"

namespace qlm {

ReturnLockDecision returnLockDecision(const AwayState& away, double awaySeconds, double lockAfterSeconds,
                                      bool showsSignInOnly, bool otherWindowsOpen) {
  if (!away.returned()) return ReturnLockDecision::keepCounting;
  // Written as "not less than" so that a NaN on either side is long enough.
  const bool longEnough = !(awaySeconds < lockAfterSeconds);
  if (longEnough && (!showsSignInOnly || otherWindowsOpen)) return ReturnLockDecision::lock;
  return ReturnLockDecision::noLock;
}

bool showsSignInOnly(std::optional<std::string_view> currentPath, bool onPractice) {
  constexpr std::string_view signIn = "/signin";
  if (!onPractice || !currentPath) return false;
  const std::string_view path = *currentPath;
  return path == signIn || (path.starts_with(signIn) && path.size() > signIn.size() && path[signIn.size()] == '/');
}

}  // namespace qlm
