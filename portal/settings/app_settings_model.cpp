/*
 * Wires the model's published record and tab to the owner's callbacks, so an assignment that
 * changes a value reaches the owner after the new value is stored.
 */
#include "portal/settings/app_settings_model.hpp"

namespace qlm {

AppSettingsModel::AppSettingsModel(AppSettings current, SettingsModelFacts facts)
    : settings(std::move(current), &objectWillChange),
      isClientApp(facts.isClientApp),
      appName(std::move(facts.appName)),
      version(std::move(facts.version)),
      websiteURL(std::move(facts.websiteURL)),
      helpURL(std::move(facts.helpURL)),
      crisisURL(std::move(facts.crisisURL)),
      updatesURL(std::move(facts.updatesURL)) {
  // The callbacks are read when the change happens, so rebinding them later takes effect.
  settings.didChange = [this](const AppSettings& record) {
    if (saved) saved(record);
  };
  tab.didChange = [this](SettingsTab shown) {
    if (tabChanged) tabChanged(shown);
  };
}

// Assigning a whole copy lets Published detect whether the set changed. The permission callback
// comes last, when the record already holds the new choice.
void AppSettingsModel::setAdminAlert(AdminAlertKind kind, bool on) {
  AppSettings next = settings.value();
  if (on) {
    next.adminAlerts.insert(kind);
  } else {
    next.adminAlerts.erase(kind);
  }
  settings = std::move(next);
  if (on && alertSwitchedOn) alertSwitchedOn();
}

}  // namespace qlm
