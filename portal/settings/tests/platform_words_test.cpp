// Every text the settings window and its question show, made with the Linux
// table, names nothing of the Mac; made with the Mac's table, the texts stay
// the Mac's own.
#include "portal/alerts/admin_alert_words.hpp"
#include "portal/core/platform_words.hpp"
#include "portal/settings/settings_facts.hpp"
#include "portal/settings/settings_form.hpp"
#include "portal/staffkey/staff_device_key_answer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace qlm;

namespace {

constexpr std::array macNames{"Mac", "macOS", "Dock", "Touch ID", "System Settings"};

// Every text of every tab in both flavors and in each state that changes a text.
std::vector<std::string> everyText() {
  std::vector<std::string> texts;
  for (bool client : {true, false}) {
    for (bool setUp : {false, true}) {
      for (auto permission :
           {AdminAlertPermission::notAsked, AdminAlertPermission::allowed, AdminAlertPermission::denied}) {
        SettingsModelFacts facts;
        facts.isClientApp = client;
        facts.appName = client ? "Quellmoor" : "Quellmoor Admin";
        AppSettingsModel model(AppSettings::defaults, facts);
        model.signInSetUp = setUp;
        model.alertPermission = permission;
        model.notificationStatus = notificationStatusWords(1);
        for (const auto& label : settingsTabLabels()) {
          texts.emplace_back(label.title);
          for (const auto& section : settingsForm(model, label.tab).sections) {
            texts.push_back(section.title);
            for (const auto& row : section.rows) {
              texts.push_back(row.title);
              texts.push_back(row.value);
              texts.insert(texts.end(), row.choices.begin(), row.choices.end());
              if (row.confirmation) {
                texts.insert(texts.end(), {row.confirmation->title, row.confirmation->message,
                                           row.confirmation->confirm, row.confirmation->cancel});
              }
            }
          }
        }
      }
    }
  }
  texts.emplace_back(message(StaffDeviceKeyRefusal::unavailable));
  return texts;
}

struct WordsFixture : ::testing::Test {
  ~WordsFixture() override { usePlatformWords(macPlatformWords()); }
};

TEST_F(WordsFixture, TheLinuxTextsNameNothingOfTheMac) {
  usePlatformWords(linuxPlatformWords());
  for (const auto& text : everyText()) {
    for (const char* name : macNames) EXPECT_EQ(text.find(name), std::string::npos) << text;
  }
}

TEST_F(WordsFixture, EachTableGivesItsOwnWording) {
  struct Case {
    std::function<std::string()> make;
    std::string mac;
    std::string linux;
  };
  const std::vector<Case> cases = {
      {lockAfterTitle, "Lock with Touch ID after the app is away for",
       "Lock with your password after the app is away for"},
      {lockAwayNote, "Away means hidden, minimized, or while the Mac is locked or asleep.",
       "Away means hidden, minimized, or while the computer is locked or asleep."},
      {lockWithoutTouchIDNote, "On a Mac without Touch ID, your Mac\u2019s login password unlocks it.",
       "Your login password unlocks it."},
      {[] { return forgetSignInQuestion(false).title; }, "Remove Touch ID sign-in from this Mac?",
       "Remove fingerprint sign-in from this computer?"},
      {[] { return forgetSignInQuestion(true).title; }, "Forget this Mac?", "Forget this computer?"},
      {[] { return std::string(closeWindowChoiceTitle(MainWindowClose::hideApp)); }, "Keep running in the Dock",
       "Keep running in the background"},
      {[] { return notificationStatusWords(1); }, "Turned off in System Settings", "Turned off in Settings"},
      {[] { return adminAlertPermissionWords(AdminAlertPermission::denied); }, "Turned off in System Settings",
       "Turned off in Settings"},
  };
  for (const auto& c : cases) {
    usePlatformWords(macPlatformWords());
    EXPECT_EQ(c.make(), c.mac);
    usePlatformWords(linuxPlatformWords());
    EXPECT_EQ(c.make(), c.linux);
  }
}

TEST(Capitalized, UpperCasesOnlyAnAsciiFirstLetter) {
  EXPECT_EQ(capitalized("fingerprint sign-in"), "Fingerprint sign-in");
  EXPECT_EQ(capitalized("Touch ID"), "Touch ID");
  EXPECT_EQ(capitalized(""), "");
}

}  // namespace
