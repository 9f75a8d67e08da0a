#include "portal/settings/settings_choices.hpp"

#include "portal/core/platform_words.hpp"
#include "portal/core/raw_value.hpp"

namespace qlm {

std::string_view toRawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return "general";
    case SettingsTab::security: return "security";
    case SettingsTab::notifications: return "notifications";
    case SettingsTab::about: return "about";
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
  // warn when a new tab has no case.
  return "general";
}

std::optional<SettingsTab> settingsTabFromRawValue(std::string_view text) {
  return caseWithRawValue(allSettingsTabs, text);
}

double settingsTabContentHeight(SettingsTab tab, bool clientApp) {
  switch (tab) {
    case SettingsTab::general: return 375;
    case SettingsTab::security: return clientApp ? 465 : 455;
    case SettingsTab::notifications: return clientApp ? 355 : 605;
    case SettingsTab::about: return 275;
  }
  return 375;
}

// With the origin at the bottom, keeping the top edge means moving y: at y 100 and height 400 the
// top is 500, so a new height of 275 gives y 225.
SettingsFrame settingsWindowFrame(const SettingsFrame& current, double height) {
  return {current.x, current.y + current.height - height, current.width, height};
}

LoginItemState loginItemState(std::int64_t systemStatus) {
  switch (systemStatus) {
    case 1: return LoginItemState::on;
    case 2: return LoginItemState::needsApproval;
    default: return LoginItemState::off;
  }
}

// An item awaiting approval leads to the system settings, because registering it again would not
// give the user's approval.
LoginItemStep loginItemStep(LoginItemState state) {
  switch (state) {
    case LoginItemState::on: return LoginItemStep::unregister;
    case LoginItemState::off: return LoginItemStep::registerItem;
    case LoginItemState::needsApproval: return LoginItemStep::openSystemSettings;
  }
  return LoginItemStep::registerItem;
}

bool loginItemChecked(LoginItemState state) { return state == LoginItemState::on; }

std::string_view closeWindowChoiceTitle(MainWindowClose choice) {
  return choice == MainWindowClose::quit ? "Quit" : platformWords().keepRunningChoice;
}

// Only 1 takes the singular; 5 gives "5 minutes".
std::string lockAfterChoiceTitle(int minutes) {
  return minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
}

ForgetSignInQuestion forgetSignInQuestion(bool clientApp) {
  const PlatformWords& words = platformWords();
  if (clientApp) {
    return {"Forget " + std::string(words.thisComputer) + "?", "You'll sign in with an emailed code next time.",
            "Forget", "Cancel"};
  }
  return {"Remove " + std::string(words.keySignIn) + " from " + std::string(words.thisComputer) + "?",
          "You'll sign in to the console with an emailed code and your authenticator next time.", "Remove", "Cancel"};
}

}  // namespace qlm
