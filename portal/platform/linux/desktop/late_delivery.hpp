#pragma once
// What to do with a waiting notification when the program looks at it: keep
// waiting, show it, show it marked with its own time (its time passed while
// the app was closed, the user logged out or the machine slept), or drop it.
#include "portal/platform/notification_center.hpp"

#include <cstdint>
#include <string>

namespace qlm::linux_backend {

// Later than this, a notification says when it was due.
inline constexpr std::int64_t lateNotificationMarkMs = 60 * 1000;
// Later than this it is dropped: a check-in of a day that is over only
// misleads, and the portal page shows what was missed.
inline constexpr std::int64_t lateNotificationMaxAgeMs = 24 * 60 * 60 * 1000;

enum class DueAction { wait, show, showLate, drop };

DueAction dueAction(std::int64_t dueMs, std::int64_t nowMs);

// The body with a last line naming the due time in local time:
// "Due at 09:00", or "Due yesterday at 21:30" when that was the day before.
std::string lateBody(const std::string& body, std::int64_t dueMs, std::int64_t nowMs);

}  // namespace qlm::linux_backend
