#pragma once
// The kinds of reminder the client portal may ask for, and the fixed texts
// the app shows for each: the page never sends notification text.
#include <array>
#include <optional>
#include <string_view>

namespace qlm {

enum class ReminderKind {
  routine,
  routineKid,
  medication,
  journal,
  food,
  appointmentTomorrow,
  cycleDiary,
  skillBuilder,
};

inline constexpr std::array<ReminderKind, 8> allReminderKinds{
    ReminderKind::routine, ReminderKind::routineKid,          ReminderKind::medication, ReminderKind::journal,
    ReminderKind::food,    ReminderKind::appointmentTomorrow, ReminderKind::cycleDiary, ReminderKind::skillBuilder,
};

std::string_view toRawValue(ReminderKind kind);
// Exact, case-sensitive match of the raw value.
std::optional<ReminderKind> reminderKindFromRawValue(std::string_view raw);

struct ReminderContent {
  std::string_view title;
  std::string_view body;
  std::string_view path;

  bool operator==(const ReminderContent&) const = default;
};

ReminderContent reminderContent(ReminderKind kind);

}  // namespace qlm
