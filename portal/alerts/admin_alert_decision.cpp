#include "portal/alerts/admin_alert_decision.hpp"

#include "portal/core/platform_words.hpp"

namespace qlm {

AdminAlertDecision adminAlertDecision(const AdminAlertNote& note, std::optional<std::int64_t> keptMark, bool switchedOn,
                                      bool allowed) {
  if (!keptMark) return {true, false};
  // An equal mark counts as already seen: with 500 kept, a note marked 500 is dropped and 501 is
  // accepted.
  if (*keptMark >= note.mark) return {false, false};
  // The mark is accepted even when nothing may be shown, so switching alerts on later does not
  // bring up that old note.
  return {true, note.count > 0 && switchedOn && allowed};
}

AdminAlertPermission adminAlertPermission(std::int64_t systemAuthorizationStatus) {
  switch (systemAuthorizationStatus) {
    case 0: return AdminAlertPermission::notAsked;
    case 2:
    case 3: return AdminAlertPermission::allowed;
    default: return AdminAlertPermission::denied;
  }
}

std::string adminAlertPermissionWords(AdminAlertPermission permission) {
  switch (permission) {
    case AdminAlertPermission::allowed: return "Allowed";
    case AdminAlertPermission::notAsked: return "Not turned on yet";
    case AdminAlertPermission::denied: break;
  }
  return "Turned off in " + std::string(platformWords().settingsProgram);
}

bool adminAlertSoundDue(std::optional<std::int64_t> lastSoundMs, std::int64_t nowMs) {
  return !lastSoundMs || nowMs < *lastSoundMs || nowMs - *lastSoundMs >= adminAlertSoundIntervalMs;
}

bool adminAlertShouldAsk(AdminAlertPermission permission, bool anySwitchOn, bool locked, bool askedThisLaunch) {
  return permission == AdminAlertPermission::notAsked && anySwitchOn && !locked && !askedThisLaunch;
}

}  // namespace qlm
