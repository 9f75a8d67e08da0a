// Counting an absence and deciding on every sign of return whether to lock.
#include "portal/app/app_delegate.hpp"
#include "portal/lock/away_state.hpp"

namespace qlm {

// Turns hiding, minimizing, sleep and the screen lock into one absence with a start time, and
// decides at each sign of return whether to lock. Signals first update the sleep and screen-lock
// flags, then markAway starts the count or relockIfStale passes its length, the flags and the
// page's state to returnLockDecision.
void AppDelegate::observeActivation() {
  // Hidden, unhidden and active; the main window minimized and back; sleep,
  // wake and the screen lock: all come to awaySignal on the main queue.
  platform_.awaySignals().observe(weak_from_this(), window);
}

void AppDelegate::awaySignal(AwaySignal signal) {
  switch (signal) {
    case AwaySignal::applicationHidden:
    case AwaySignal::mainWindowMiniaturized: return markAway();
    case AwaySignal::applicationUnhidden:
    case AwaySignal::mainWindowDeminiaturized: return relockIfStale();
    case AwaySignal::applicationBecameActive:
      // Both flags are cleared before relockIfStale, which reads them to judge whether the user is
      // still away.
      screenLocked = false;
      asleep = false;
      relockIfStale();
      updateCaptureHold();
      if (unlockAskWaiting) {
        unlockAskWaiting = false;
        askToUnlock(platform_.ownerAuthentication().makeContext());
      }
      return;
    case AwaySignal::willSleep: asleep = true; return markAway();
    case AwaySignal::didWake: asleep = false; return relockIfStale();
    case AwaySignal::screenLocked:
      screenLocked = true;
      markAway();
      return updateCaptureHold();
    case AwaySignal::screenUnlocked:
      screenLocked = false;
      relockIfStale();
      return updateCaptureHold();
  }
}

void AppDelegate::markAway() {
  // Only the first sign starts the count: hidden at 10:00 and asleep at 10:05 counts from 10:00.
  if (!awaySince) awaySince = platform_.clock().now();
}

void AppDelegate::relockIfStale() {
  if (!awaySince) return;
  const auto state = mainPageState();
  const AwayState away{platform_.application().isHidden(), window && window->isMiniaturized(), screenLocked, asleep};
  const double awaySeconds = std::chrono::duration<double>(platform_.clock().now() - *awaySince).count();
  switch (returnLockDecision(away, awaySeconds, appSettings.lockAfterSeconds(),
                             showsSignInOnly(state.path, state.onPractice), !childWindows.empty())) {
    case ReturnLockDecision::keepCounting: return;
    case ReturnLockDecision::noLock: awaySince.reset(); return;
    case ReturnLockDecision::lock:
      awaySince.reset();
      unlocked = false;
      if (platform_.application().isActive()) {
        presentLockIfNeeded(true);
      } else {
        presentLockIfNeeded(false);
        // Asking waits for the next activation, and only if a cover really went up.
        unlockAskWaiting = isLocked();
      }
      return;
  }
}

}  // namespace qlm
