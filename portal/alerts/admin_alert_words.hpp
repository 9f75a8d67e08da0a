#pragma once
// The fixed texts, sounds and console places of each staff queue, and the
// feature's names and limits.
#include "portal/core/admin_alert_kind.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::string_view adminAlertHandlerName = "qlmAdminAlerts";
inline constexpr std::int64_t adminAlertMessageVersion = 1;
inline constexpr std::size_t adminAlertMessageMaxBytes = 2048;
inline constexpr std::int64_t adminAlertMaxCount = 999;
inline constexpr std::size_t adminAlertMaxNotes = 5;
// How far a mark may lie ahead of the app's clock (24 hours).
inline constexpr std::int64_t adminAlertMarkAheadMs = 86400000;
inline constexpr std::string_view adminAlertIdentifierPrefix = "qlm-alert-";
inline constexpr std::string_view adminAlertThreadIdentifier = "org.quellmoor.admin.alerts";
// The one user-info entry of an alert notification.
inline constexpr std::string_view adminAlertUserInfoKindKey = "alertKind";

// The settings window's note under the switches, in the platform's words.
std::string adminAlertsNote();

struct AdminAlertWords {
  std::string_view one;      // title for a single item
  std::string_view many;     // tail of the title for several
  std::string_view place;    // notification body
  std::string_view setting;  // label of the kind's switch

  bool operator==(const AdminAlertWords&) const = default;
};

struct AdminAlertPlace {
  std::string target;  // console view named in the page event
  std::string path;    // site path to load

  bool operator==(const AdminAlertPlace&) const = default;
};

AdminAlertWords adminAlertWords(AdminAlertKind kind);
// `one` below two items (also for 0 and negative counts), else "<count> <many>".
std::string adminAlertTitle(AdminAlertKind kind, std::int64_t count);
// Only the urgent queues make a sound.
bool adminAlertSounds(AdminAlertKind kind);
AdminAlertPlace adminAlertPlace(AdminAlertKind kind);

}  // namespace qlm
