#include "portal/platform/linux/desktop/late_delivery.hpp"

#include <ctime>

namespace qlm::linux_backend {

namespace {
std::tm localOf(std::int64_t ms) {
  // Floor division: a time before 1970 stays in its own second.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}
}  // namespace

DueAction dueAction(std::int64_t dueMs, std::int64_t nowMs) {
  if (dueMs > nowMs) return DueAction::wait;
  const std::int64_t late = nowMs - dueMs;
  if (late > lateNotificationMaxAgeMs) return DueAction::drop;
  return late > lateNotificationMarkMs ? DueAction::showLate : DueAction::show;
}

std::string lateBody(const std::string& body, std::int64_t dueMs, std::int64_t nowMs) {
  const std::tm due = localOf(dueMs);
  const std::tm now = localOf(nowMs);
  const bool sameDay = due.tm_year == now.tm_year && due.tm_yday == now.tm_yday;
  char clock[8];
  std::strftime(clock, sizeof clock, "%H:%M", &due);
  return body + "\n" + (sameDay ? "Due at " : "Due yesterday at ") + clock;
}

}  // namespace qlm::linux_backend
