#pragma once
// Fixed names and limits of the reminders feature.
#include "portal/core/site_values.hpp"  // the user-agent token

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qlm {

inline constexpr std::string_view reminderHandlerName = "qlmReminders";
inline constexpr std::int64_t reminderMessageVersion = 1;
inline constexpr std::size_t reminderMessageMaxBytes = 16384;
inline constexpr std::size_t reminderScheduleMax = 64;
inline constexpr std::size_t reminderIdMax = 16;
// How far "at" may lie before the clock (24 hours) and after it (7 days and 1 minute).
inline constexpr std::int64_t reminderPastToleranceMs = 86400000;
inline constexpr std::int64_t reminderHorizonMs = 604860000;
inline constexpr std::string_view reminderIdentifierPrefix = "qlm-reminder-";
inline constexpr std::string_view reminderOpenEvent = "qlm-desktop-reminder-open";
inline constexpr std::string_view reminderThreadIdentifier = "org.quellmoor.reminders";
// The one user-info entry of a reminder notification.
inline constexpr std::string_view reminderUserInfoKindKey = "kind";

}  // namespace qlm
