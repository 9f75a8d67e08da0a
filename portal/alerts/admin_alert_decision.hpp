#pragma once
// Whether a queue report moves the kept mark and whether it shows a
// notification, and when the app may ask for notification permission.
#include "portal/alerts/admin_alert_message.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qlm {

struct AdminAlertDecision {
  bool accepted = false;  // keep the note's mark as the kind's new mark
  bool post = false;      // show a notification for the note

  bool operator==(const AdminAlertDecision&) const = default;
};

// The first report of a kind only sets the baseline; a newer mark is always kept.
AdminAlertDecision adminAlertDecision(const AdminAlertNote& note, std::optional<std::int64_t> keptMark, bool switchedOn,
                                      bool allowed);

// A queue's sound plays at most once a minute, however many reports come:
// due when it never played, a minute or more ago, or "later" than now (the
// clock was set back).
inline constexpr std::int64_t adminAlertSoundIntervalMs = 60 * 1000;
bool adminAlertSoundDue(std::optional<std::int64_t> lastSoundMs, std::int64_t nowMs);

enum class AdminAlertPermission { allowed, notAsked, denied };

// The notification center's authorization status: not determined (0),
// denied (1), authorized (2), provisional (3); anything else counts as denied.
AdminAlertPermission adminAlertPermission(std::int64_t systemAuthorizationStatus);
// The settings window's status line.
std::string adminAlertPermissionWords(AdminAlertPermission permission);

// Ask only while the question can be seen and answered: never locked or hidden, once a run.
bool adminAlertShouldAsk(AdminAlertPermission permission, bool anySwitchOn, bool locked, bool askedThisLaunch);

}  // namespace qlm
