#pragma once
// The settings window's state. It knows nothing of the platform: every effect
// goes through a callback the owner binds; each does nothing until bound.
#include "portal/alerts/admin_alert_decision.hpp"
#include "portal/bridge/page_commands.hpp"
#include "portal/core/app_settings.hpp"
#include "portal/settings/published.hpp"
#include "portal/settings/settings_choices.hpp"
#include "portal/settings/settings_facts.hpp"

#include <functional>
#include <optional>
#include <string>

namespace qlm {

class AppSettingsModel {
 public:
  AppSettingsModel(AppSettings current, SettingsModelFacts facts);
  AppSettingsModel(const AppSettingsModel&) = delete;
  AppSettingsModel& operator=(const AppSettingsModel&) = delete;

  // Called before any published field changes, so the view can redraw.
  std::function<void()> objectWillChange = [] {};

  // Published. A changed record goes to `saved`; a changed tab to `tabChanged`.
  Published<AppSettings> settings;
  Published<bool> openAtLogin{false, &objectWillChange};
  Published<bool> signInSetUp{false, &objectWillChange};
  // Why the sign-in key cannot work on this computer; empty when it can.
  Published<std::string> keyHardwareNote{std::string(), &objectWillChange};
  Published<std::string> notificationStatus{std::string(), &objectWillChange};
  Published<AdminAlertPermission> alertPermission{AdminAlertPermission::notAsked, &objectWillChange};
  Published<SettingsTab> tab{SettingsTab::general, &objectWillChange};

  const bool isClientApp;
  const std::string appName;
  const std::string version;
  const std::optional<Url> websiteURL;
  const std::optional<Url> helpURL;
  const std::optional<Url> crisisURL;
  const std::optional<Url> updatesURL;

  std::function<void(const AppSettings&)> saved = [](const AppSettings&) {};
  std::function<void(bool)> setOpenAtLogin = [](bool) {};
  std::function<void()> openPageSettings = [] {};
  std::function<void()> forgetSignIn = [] {};
  std::function<void()> openNotificationSettings = [] {};
  std::function<void(SettingsPlace)> openPagePlace = [](SettingsPlace) {};
  std::function<void(SettingsTab)> tabChanged = [](SettingsTab) {};
  std::function<void()> alertSwitchedOn = [] {};
  std::function<void()> askNotificationPermission = [] {};

  // Switches one admin queue; turning one on also lets the owner ask for
  // permission, even when it was already on.
  void setAdminAlert(AdminAlertKind kind, bool on);
};

}  // namespace qlm
