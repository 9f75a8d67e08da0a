#pragma once
// The user's choices as the app keeps them in its preferences: the record,
// its "qlm." keys and defaults, the tolerant reader and what gets written.
#include "portal/core/admin_alert_kind.hpp"
#include "portal/core/plist_value.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qlm {

// What the main window's close button does.
enum class MainWindowClose { hideApp, quit };

using AdminAlertKinds = std::set<AdminAlertKind>;
inline const AdminAlertKinds adminAlertsOnByDefault{AdminAlertKind::crisis, AdminAlertKind::safety};

// In the order the settings window offers them.
inline constexpr std::array<int, 4> textSizeChoices{90, 100, 110, 125};  // percent
inline constexpr std::array<int, 3> lockAfterChoices{1, 5, 15};          // minutes

struct AppSettings {
  MainWindowClose closeWindow = MainWindowClose::hideApp;
  bool dockBadge = true;
  int textSizePercent = 100;
  int lockAfterMinutes = 5;
  bool remindersShown = true;
  AdminAlertKinds adminAlerts = adminAlertsOnByDefault;

  static const AppSettings defaults;

  double pageZoom() const { return static_cast<double>(textSizePercent) / 100.0; }
  double lockAfterSeconds() const { return static_cast<double>(lockAfterMinutes) * 60.0; }

  bool operator==(const AppSettings&) const = default;
};

inline const AppSettings AppSettings::defaults{};

MainWindowClose mainWindowClose(const AppSettings& settings);

namespace AppSettingKey {
inline constexpr std::string_view closeWindow = "qlm.closeWindow";
inline constexpr std::string_view dockBadge = "qlm.dockBadge";
inline constexpr std::string_view textSize = "qlm.textSize";
inline constexpr std::string_view lockAfterMinutes = "qlm.lockAfterMinutes";
inline constexpr std::string_view reminders = "qlm.reminders";
// The admin alert marks record; read and written by the alerts, not part of AppSettings.
inline constexpr std::string_view alertMarks = "qlm.alertMarks";
// The general keys only: the alert switches and the marks are not among them.
inline constexpr std::array<std::string_view, 5> all{closeWindow, dockBadge, textSize, lockAfterMinutes, reminders};
// "qlm.alerts." followed by the kind's raw value.
std::string alert(AdminAlertKind kind);
}  // namespace AppSettingKey

// Builds the record from every stored preference; wrong types and values
// outside the choice lists fall back to the defaults key by key.
AppSettings readAppSettings(const PlistStore& stored);
// A stored number that is not a boolean, finite, whole and of magnitude
// below 1,000,000; nothing otherwise.
std::optional<int> appSettingsInteger(const std::optional<PlistValue>& value);
// Every key of the record with the value to store.
PlistStore appSettingsRecord(const AppSettings& settings);

}  // namespace qlm
