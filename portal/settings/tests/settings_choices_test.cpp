/*
 * Pins the texts, sizes and mappings behind the settings window and the About panel, for the
 * client and the admin app. Most tests walk a table of inputs and expected results and stream the
 * row into the failure message, so a failed check names its case. System values such as status
 * numbers and bundle entries are passed in as plain arguments, so no window or real bundle is
 * needed. The tests share no state.
 */
#include "portal/settings/about_panel.hpp"
#include "portal/settings/settings_choices.hpp"
#include "portal/settings/settings_facts.hpp"
#include "portal/staffkey/staff_credential_record.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qlm;

// The raw value must survive the round trip through both functions. Heights may depend on the app:
// notifications is 355 for the client and 605 for the admin app, while general and about are equal
// in both.
TEST(SettingsTab, RawValuesAndContentHeights) {
  struct Row {
    SettingsTab tab;
    const char* raw;
    double client;
    double admin;
  };
  const Row rows[] = {{SettingsTab::general, "general", 375, 375},
                      {SettingsTab::security, "security", 465, 455},
                      {SettingsTab::notifications, "notifications", 355, 605},
                      {SettingsTab::about, "about", 275, 275}};
  for (const auto& row : rows) {
    EXPECT_EQ(toRawValue(row.tab), row.raw);
    EXPECT_EQ(settingsTabFromRawValue(row.raw), row.tab);
    EXPECT_EQ(settingsTabContentHeight(row.tab, true), row.client) << row.raw;
    EXPECT_EQ(settingsTabContentHeight(row.tab, false), row.admin) << row.raw;
  }
  EXPECT_EQ(settingsTabFromRawValue("General"), std::nullopt) << "letter case counts";
  EXPECT_EQ(settingsTabFromRawValue(""), std::nullopt);
}

// A frame's y is its bottom edge, as on macOS, so the top is y plus height. Shrinking from 400 to
// 300 must raise y from 500 to 600, which leaves the top at 900.
TEST(SettingsWindowFrame, KeepsTheTopEdgeWhenTheHeightChanges) {
  struct Row {
    SettingsFrame current;
    double height;
    SettingsFrame expected;
    const char* why;
  };
  const Row rows[] = {
      {{100, 500, 520, 400}, 300, {100, 600, 520, 300}, "shrinking moves the bottom up"},
      {{100, 600, 520, 300}, 400, {100, 500, 520, 400}, "growing moves the bottom down"},
      {{-40, 10, 520, 400}, 400, {-40, 10, 520, 400}, "same height stays put"},
  };
  for (const auto& row : rows) EXPECT_EQ(settingsWindowFrame(row.current, row.height), row.expected) << row.why;

  // The admin app's "Sign-in & security" tab: 455 points of content, top edge unchanged.
  SettingsFrame general{200, 300, settingsWindowWidth, 375 + 28};
  // The same 28 is added to both content heights. The top edge is at 300 + 403 = 703, so a height
  // of 483 puts y at 220.
  auto security = settingsWindowFrame(general, settingsTabContentHeight(SettingsTab::security, false) + 28);
  EXPECT_EQ(security.height, 455 + 28);
  EXPECT_EQ(security.y + security.height, general.y + general.height);
}

// A status that awaits approval leaves the switch unchecked, and its step leads to System Settings
// instead of registering again. A number outside the known ones, like 9, must count as off.
TEST(LoginItem, StepsAndTheSwitchFollowTheSystemStatus) {
  struct Row {
    std::int64_t system;
    LoginItemState state;
    LoginItemStep step;
    bool checked;
    const char* why;
  };
  const Row rows[] = {
      {0, LoginItemState::off, LoginItemStep::registerItem, false, "not registered"},
      {1, LoginItemState::on, LoginItemStep::unregister, true, "enabled"},
      {2, LoginItemState::needsApproval, LoginItemStep::openSystemSettings, false, "requires approval"},
      {3, LoginItemState::off, LoginItemStep::registerItem, false, "not found"},
      {9, LoginItemState::off, LoginItemStep::registerItem, false, "unknown status"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(loginItemState(row.system), row.state) << row.why;
    EXPECT_EQ(loginItemStep(row.state), row.step) << row.why;
    EXPECT_EQ(loginItemChecked(row.state), row.checked) << row.why;
  }
}

TEST(SettingsChoiceTitles, ReadAsThePickerShowsThem) {
  EXPECT_EQ(closeWindowChoiceTitle(MainWindowClose::hideApp), "Keep running in the Dock");
  EXPECT_EQ(closeWindowChoiceTitle(MainWindowClose::quit), "Quit");
  struct Row {
    int minutes;
    const char* title;
  };
  // Only exactly 1 takes the singular; 0 and -1 get the plural and are printed as they are, not
  // clamped.
  for (auto row :
       {Row{1, "1 minute"}, Row{5, "5 minutes"}, Row{15, "15 minutes"}, Row{0, "0 minutes"}, Row{-1, "-1 minutes"}}) {
    EXPECT_EQ(lockAfterChoiceTitle(row.minutes), row.title);
  }
}

TEST(ForgetSignInQuestion, DiffersBetweenTheApps) {
  // The parentheses around the braced value are needed: the preprocessor doesn't treat braces as
  // grouping, so the commas inside would split it into extra macro arguments.
  EXPECT_EQ(
      forgetSignInQuestion(true),
      (ForgetSignInQuestion{"Forget this Mac?", "You'll sign in with an emailed code next time.", "Forget", "Cancel"}));
  EXPECT_EQ(
      forgetSignInQuestion(false),
      (ForgetSignInQuestion{"Remove Touch ID sign-in from this Mac?",
                            "You'll sign in to the console with an emailed code and your authenticator next time.",
                            "Remove", "Cancel"}));
}

TEST(NotificationSettingsURL, OnlyForPlainIdentifiers) {
  struct Row {
    std::string id;
    std::optional<std::string> address;
    const char* why;
  };
  // ASCII letters, digits, dots and hyphens pass. The identifier becomes the id value of the
  // address, where an ampersand would start another parameter, so such text yields no address at
  // all instead of an escaped one.
  const Row rows[] = {
      {"org.quellmoor.portal-dev",
       "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=org.quellmoor.portal-dev",
       "dotted with a hyphen"},
      {"Org.Quellmoor.Portal2",
       "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=Org.Quellmoor.Portal2",
       "upper case and digits"},
      {"", std::nullopt, "empty"},
      {"org.quellmoor portal", std::nullopt, "a space"},
      {"org/quellmoor", std::nullopt, "a slash"},
      {"org.quellmoor&id=x", std::nullopt, "a query separator"},
      {"org.quellm\xC3\xB6or", std::nullopt, "a letter outside ASCII"},
  };
  for (const auto& row : rows) {
    auto url = notificationSettingsURL(row.id);
    // Ends the test when only one side has a value, so the expected address below is not read from
    // an empty optional.
    ASSERT_EQ(url.has_value(), row.address.has_value()) << row.why;
    if (url) {
      EXPECT_EQ(url->absoluteString(), *row.address) << row.why;
    }
  }
}

TEST(SettingsFacts, BundleValuesMustBeStrings) {
  PlistDictionary info{{"CFBundleShortVersionString", "2.0.5"}, {"CFBundleIdentifier", "org.quellmoor.portal"}};
  EXPECT_EQ(appBundleVersion(info), "2.0.5");
  EXPECT_EQ(appBundleIdentifier(info), "org.quellmoor.portal");
  // The same keys now hold a number and a boolean, which must read as empty and not be converted
  // to text such as "2".
  PlistDictionary wrong{{"CFBundleShortVersionString", 2}, {"CFBundleIdentifier", true}};
  EXPECT_EQ(appBundleVersion(wrong), "");
  EXPECT_EQ(appBundleIdentifier(wrong), "");
  EXPECT_EQ(appBundleVersion({}), "");
}

TEST(SettingsFacts, LinksComeFromTheSiteAndTheFlavor) {
  auto site = *Url::parse("https://portal.example.org:8443");
  auto client = settingsModelFacts(AppFlavor::client(), site, {{"CFBundleShortVersionString", "2.0.5"}});
  EXPECT_TRUE(client.isClientApp);
  EXPECT_EQ(client.appName, "Quellmoor");
  EXPECT_EQ(client.version, "2.0.5");
  ASSERT_TRUE(client.websiteURL && client.helpURL && client.crisisURL && client.updatesURL);
  // The website link drops the port, while the page links below keep 8443 and add their path.
  EXPECT_EQ(client.websiteURL->absoluteString(), "https://portal.example.org");
  EXPECT_EQ(client.helpURL->absoluteString(), "https://portal.example.org:8443/help");
  EXPECT_EQ(client.crisisURL->absoluteString(), "https://portal.example.org:8443/crisis-support");
  EXPECT_EQ(client.updatesURL->absoluteString(), "https://portal.example.org:8443/download");

  auto admin = settingsModelFacts(AppFlavor::admin(), site, {});
  EXPECT_FALSE(admin.isClientApp);
  EXPECT_FALSE(admin.helpURL) << "the admin flavor has no help page";
  EXPECT_TRUE(admin.websiteURL && admin.crisisURL && admin.updatesURL);
  EXPECT_EQ(admin.version, "");
  EXPECT_EQ(settingsWindowTitle(AppFlavor::admin()), "Quellmoor Admin Settings");
}

// Both 2 and 3 read as allowed; 4 and -1 have no words of their own and get those of 0.
TEST(SettingsFacts, NotificationStatusInWords) {
  struct Row {
    std::int64_t status;
    const char* words;
  };
  for (auto row : {Row{0, "Not turned on yet"}, Row{1, "Turned off in System Settings"}, Row{2, "Allowed"},
                   Row{3, "Allowed"}, Row{4, "Not turned on yet"}, Row{-1, "Not turned on yet"}}) {
    EXPECT_EQ(notificationStatusWords(row.status), row.words) << row.status;
  }
}

TEST(SettingsFacts, SignInIsSetUpWhenItsItemSaysSo) {
  const std::string alias = "qlm-staff-key-0123456789abcdef0123456789abcdef";
  auto record = staffDeviceCredentialRecord(std::string(staffDeviceCredentialPrefix) + std::string(43, 'c'), alias);
  // Stops here when no record could be built, since the admin check below would then be given an
  // empty optional.
  ASSERT_TRUE(record);
  std::vector<std::uint8_t> garbage{'x'};
  // For the client the item only has to exist, so one stray byte is enough; the admin app must be
  // able to read it as a credential record and refuses the same byte.
  EXPECT_TRUE(settingsSignInSetUp(true, garbage)) << "client: any info item counts";
  EXPECT_FALSE(settingsSignInSetUp(true, std::nullopt)) << "client: no info item";
  EXPECT_TRUE(settingsSignInSetUp(false, record)) << "admin: a readable credential record";
  EXPECT_FALSE(settingsSignInSetUp(false, garbage)) << "admin: an unreadable item";
  EXPECT_FALSE(settingsSignInSetUp(false, std::nullopt)) << "admin: no item";
}

TEST(AboutPanelOptions, CreditsNameTheHostOrTheBareLink) {
  struct Case {
    std::string host;
    std::string credits;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"portal.quellmoor.example", "portal.quellmoor.example", "the practice's host"},
      {"", "https://", "no host: the bare link text"},
  };
  // The build number 2051 differs from the short version 2.0.5, so a panel showing the wrong entry
  // would fail.
  const PlistDictionary info{{"CFBundleShortVersionString", "2.0.5"},
                             {"CFBundleVersion", "2051"},
                             {"NSHumanReadableCopyright", "Copyright © 2026 Quellmoor Psychiatry"}};
  for (const auto& c : cases) {
    const AboutPanelOptions about = aboutPanelOptions(AppFlavor::client(), c.host, info);
    EXPECT_EQ(about.credits, c.credits) << c.why;
    EXPECT_EQ(about.shortVersion, "2.0.5") << c.why << ": the short version, never the build number";
    EXPECT_EQ(about.copyright, "Copyright © 2026 Quellmoor Psychiatry") << c.why;
    if (!c.host.empty()) {
      ASSERT_TRUE(about.creditsLink) << c.why;
      EXPECT_EQ(about.creditsLink->absoluteString(), "https://" + c.host) << c.why;
    }
  }
}
