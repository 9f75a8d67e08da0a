/*
 * Checks how the settings model tells its owner about changes. The fixture binds recording
 * callbacks to a fresh model for each test, so a test assigns a field or calls a setter and then
 * compares the recorded lists and counters. Assigning an equal value must stay silent, while a
 * changed record, a changed tab and an alert switched on have callbacks of their own. The last
 * test runs a model with no callbacks bound.
 */
#include "portal/settings/app_settings_model.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace qlm;

namespace {

SettingsModelFacts adminFacts() {
  SettingsModelFacts facts;
  facts.appName = "Quellmoor Admin";
  return facts;
}

// A model whose callbacks record what they were called with.
struct ModelFixture : ::testing::Test {
  AppSettingsModel model{AppSettings::defaults, adminFacts()};
  std::vector<AppSettings> saved;
  std::vector<SettingsTab> tabs;
  int switchedOn = 0;
  int willChange = 0;

  // The callbacks capture this fixture, so they are bound in the constructor body, once the lists
  // and counters they write to exist.
  ModelFixture() {
    model.saved = [this](const AppSettings& record) { saved.push_back(record); };
    model.tabChanged = [this](SettingsTab tab) { tabs.push_back(tab); };
    model.alertSwitchedOn = [this] { ++switchedOn; };
    model.objectWillChange = [this] { ++willChange; };
  }
};

}  // namespace

TEST_F(ModelFixture, StartsFromTheRecordWithQuietDefaults) {
  EXPECT_EQ(model.settings.value(), AppSettings::defaults);
  EXPECT_FALSE(model.openAtLogin);
  EXPECT_FALSE(model.signInSetUp);
  EXPECT_EQ(model.notificationStatus.value(), "");
  EXPECT_EQ(model.alertPermission.value(), AdminAlertPermission::notAsked);
  EXPECT_EQ(model.tab.value(), SettingsTab::general);
  EXPECT_FALSE(model.isClientApp);
  EXPECT_EQ(model.appName, "Quellmoor Admin");
}

TEST_F(ModelFixture, SavesOnlyARecordThatDiffers) {
  model.settings = AppSettings::defaults;
  EXPECT_TRUE(saved.empty()) << "an equal record";
  EXPECT_EQ(willChange, 0);

  // One differing field is enough to save, and the callback must get the whole new record, not
  // just that field.
  AppSettings larger = AppSettings::defaults;
  larger.textSizePercent = 125;
  model.settings = larger;
  ASSERT_EQ(saved.size(), 1u) << "only the text size changed";
  EXPECT_EQ(saved.front(), larger);
  EXPECT_EQ(willChange, 1);
  model.settings = larger;
  EXPECT_EQ(saved.size(), 1u) << "the same record again";
}

TEST_F(ModelFixture, ReportsOnlyAnotherTab) {
  model.tab = SettingsTab::general;
  EXPECT_TRUE(tabs.empty());
  // Leaving general is reported; repeating security must add nothing, so the list ends with one
  // entry.
  model.tab = SettingsTab::security;
  model.tab = SettingsTab::security;
  EXPECT_EQ(tabs, std::vector<SettingsTab>{SettingsTab::security});
}

TEST_F(ModelFixture, StatusFieldsAnnounceButCallNoEffect) {
  model.openAtLogin = true;
  model.signInSetUp = true;
  model.notificationStatus = std::string("Allowed");
  model.alertPermission = AdminAlertPermission::allowed;
  EXPECT_EQ(willChange, 4);
  model.openAtLogin = true;
  EXPECT_EQ(willChange, 4) << "same value: nothing announced";
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(tabs.empty());
}

TEST_F(ModelFixture, SwitchingAnAlertOnSavesWhenItChangedAndAlwaysAsks) {
  struct Step {
    AdminAlertKind kind;
    bool on;
    std::size_t saves;
    int asks;
    const char* why;
  };
  // The steps share one model, so saves and asks are running totals and the order matters. Refills
  // goes off, on, off: the first finds it already off and saves nothing, the second raises saves
  // to 1 and asks to 2, the third raises only saves, to 2.
  const Step steps[] = {
      {AdminAlertKind::crisis, true, 0, 1, "crisis is on by default: nothing to save, still asks"},
      {AdminAlertKind::refills, false, 0, 1, "refills is off by default: nothing, never asks"},
      {AdminAlertKind::refills, true, 1, 2, "refills on: saved and asks"},
      {AdminAlertKind::refills, false, 2, 2, "refills off: saved, no ask"},
      {AdminAlertKind::safety, false, 3, 2, "safety off"},
  };
  for (const auto& step : steps) {
    model.setAdminAlert(step.kind, step.on);
    EXPECT_EQ(saved.size(), step.saves) << step.why;
    EXPECT_EQ(switchedOn, step.asks) << step.why;
    EXPECT_EQ(model.settings->adminAlerts.contains(step.kind), step.on) << step.why;
  }
  // Only crisis remains: refills was added and removed again, and safety, on at the start, was
  // switched off last.
  EXPECT_EQ(model.settings->adminAlerts, AdminAlertKinds{AdminAlertKind::crisis});
}

TEST(AppSettingsModel, UnboundCallbacksDoNothing) {
  SettingsModelFacts facts;
  facts.isClientApp = true;
  AppSettingsModel model{AppSettings::defaults, facts};
  AppSettings changed = AppSettings::defaults;
  changed.dockBadge = false;
  model.settings = changed;
  model.tab = SettingsTab::about;
  // Messages is off by default, so with callbacks bound this would both save and ask.
  model.setAdminAlert(AdminAlertKind::messages, true);
  model.setOpenAtLogin(true);
  model.openPageSettings();
  model.forgetSignIn();
  model.openNotificationSettings();
  model.openPagePlace(SettingsPlace::signedInDevices);
  model.askNotificationPermission();
  EXPECT_FALSE(model.settings->dockBadge);
  EXPECT_EQ(model.tab.value(), SettingsTab::about);
}
