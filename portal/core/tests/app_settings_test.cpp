/*
 * Pins down how preferences are read and written: which stored types and values are accepted, what
 * falls back to a default, and the exact keys and values of the record. Most cases are table rows
 * that go through the reader one at a time, with a short reason printed when a row fails. The
 * later tests run the writer and feed its record back to the reader, so a change to a key, a
 * default or a choice list has to agree on both sides.
 */
#include "portal/core/app_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qlm;

namespace {

// Stores a single entry, so each field the key does not belong to must show its default.
AppSettings readOne(std::string_view key, PlistValue value) {
  return readAppSettings(PlistStore{{std::string(key), std::move(value)}});
}

}  // namespace

TEST(AppSettings, NothingStoredGivesTheDefaults) {
  const AppSettings read = readAppSettings({});
  // The whole record is compared with the defaults, then each field with a literal, so changing a
  // default fails here even though both sides of this comparison would move together.
  EXPECT_EQ(read, AppSettings::defaults);
  EXPECT_EQ(read.closeWindow, MainWindowClose::hideApp);
  EXPECT_TRUE(read.dockBadge);
  EXPECT_EQ(read.textSizePercent, 100);
  EXPECT_EQ(read.lockAfterMinutes, 5);
  EXPECT_TRUE(read.remindersShown);
  EXPECT_EQ(read.adminAlerts, (AdminAlertKinds{AdminAlertKind::crisis, AdminAlertKind::safety}));
}

TEST(AppSettings, DerivedValuesAndEquality) {
  AppSettings settings;
  settings.textSizePercent = 125;
  settings.lockAfterMinutes = 15;
  // 125 percent gives 125 / 100 = 1.25, and 15 minutes give 15 * 60 = 900 seconds.
  EXPECT_DOUBLE_EQ(settings.pageZoom(), 1.25);
  EXPECT_DOUBLE_EQ(settings.lockAfterSeconds(), 900.0);
  EXPECT_EQ(mainWindowClose(settings), MainWindowClose::hideApp);
  settings.closeWindow = MainWindowClose::quit;
  EXPECT_EQ(mainWindowClose(settings), MainWindowClose::quit);

  AppSettings other = AppSettings::defaults;
  // Refills is not among the kinds on by default, so inserting it really changes the set.
  other.adminAlerts.insert(AdminAlertKind::refills);
  EXPECT_NE(other, AppSettings::defaults) << "the alert set takes part in equality";
}

TEST(AppSettingKey, KeysAreTheStoredNames) {
  // These names are what existing preferences are stored under; renaming one would make the reader
  // miss the saved value and use the default.
  EXPECT_EQ(AppSettingKey::all, (std::array<std::string_view, 5>{"qlm.closeWindow", "qlm.dockBadge", "qlm.textSize",
                                                                 "qlm.lockAfterMinutes", "qlm.reminders"}));
  EXPECT_EQ(AppSettingKey::alert(AdminAlertKind::crisis), "qlm.alerts.crisis");
  EXPECT_EQ(AppSettingKey::alert(AdminAlertKind::signoffs), "qlm.alerts.signoffs");
  EXPECT_EQ(AppSettingKey::alert(AdminAlertKind::refills), "qlm.alerts.refills");
  EXPECT_EQ(AppSettingKey::alertMarks, "qlm.alertMarks");
}

TEST(AdminAlertKind, RawValuesMatchExactly) {
  // Goes from kind to text and back for each listed kind, so two kinds sharing a raw value would
  // fail.
  for (auto kind : allAdminAlertKinds) EXPECT_EQ(adminAlertKindFromRawValue(toRawValue(kind)), kind);
  EXPECT_EQ(toRawValue(AdminAlertKind::messages), "messages");
  // Near misses: wrong case, a trailing space, empty text and a missing last letter. The match is
  // exact, with no trimming.
  for (const char* text : {"Crisis", "crisis ", "", "refill"}) EXPECT_FALSE(adminAlertKindFromRawValue(text)) << text;
}

TEST(AppSettings, IntegerSettingsAcceptOnlyListedWholeNumbers) {
  struct Row {
    const char* why;
    std::string_view key;
    // Built implicitly from the literals in the rows. Text needs the const char* constructor of
    // PlistValue, as a bare pointer would otherwise convert to a boolean.
    PlistValue stored;
    int textSize;
    int lockAfter;
  };
  // The last two columns are the expected size and minutes. Unlisted numbers are not rounded to a
  // neighbour: 120 gives the default 100, not 125, and 10 minutes give 5.
  const Row rows[] = {
      {"listed size", AppSettingKey::textSize, 125, 125, 5},
      {"unlisted size", AppSettingKey::textSize, 120, 100, 5},
      {"whole real", AppSettingKey::textSize, 110.0, 110, 5},
      {"fraction", AppSettingKey::textSize, 110.5, 100, 5},
      {"string", AppSettingKey::textSize, "110", 100, 5},
      {"boolean", AppSettingKey::textSize, true, 100, 5},
      {"smallest size", AppSettingKey::textSize, 90, 90, 5},
      {"listed minutes", AppSettingKey::lockAfterMinutes, 15, 100, 15},
      {"unlisted minutes", AppSettingKey::lockAfterMinutes, 10, 100, 5},
      {"negative minutes", AppSettingKey::lockAfterMinutes, -1, 100, 5},
      {"one minute as a real", AppSettingKey::lockAfterMinutes, 1.0, 100, 1},
      {"boolean true is not one minute", AppSettingKey::lockAfterMinutes, true, 100, 5},
      {"array", AppSettingKey::lockAfterMinutes, PlistArray{PlistValue(15)}, 100, 5},
  };
  for (const auto& row : rows) {
    const AppSettings read = readOne(row.key, row.stored);
    // Both fields are checked for each row, so a value stored under one key must not leak into the
    // other.
    EXPECT_EQ(read.textSizePercent, row.textSize) << row.why;
    EXPECT_EQ(read.lockAfterMinutes, row.lockAfter) << row.why;
  }
}

TEST(AppSettings, TolerantIntegerReader) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* why;
    std::optional<PlistValue> value;
    // Nothing here means the value was refused; this reader knows no defaults or choice lists, so
    // 42 passes.
    std::optional<int> expected;
  };
  // The limit is tried from both sides, as integer and as real. The huge integer, 2^62, has only
  // zeros in its low 32 bits, so a bare cast to a 32-bit int would typically yield 0 instead of a
  // refusal. Negative zero counts as whole and comes out as plain 0.
  const Row rows[] = {
      {"absent", std::nullopt, std::nullopt},
      {"integer", PlistValue(42), 42},
      {"negative", PlistValue(-7), -7},
      {"just below the limit", PlistValue(999'999), 999'999},
      {"at the limit", PlistValue(1'000'000), std::nullopt},
      {"negative just below the limit", PlistValue(-999'999), -999'999},
      {"negative at the limit", PlistValue(-1'000'000), std::nullopt},
      {"huge integer", PlistValue(std::int64_t{1} << 62), std::nullopt},
      {"whole real", PlistValue(125.0), 125},
      {"real at the limit", PlistValue(1'000'000.0), std::nullopt},
      {"real just below the limit", PlistValue(999'999.0), 999'999},
      {"fraction", PlistValue(100.5), std::nullopt},
      {"NaN", PlistValue(std::nan("")), std::nullopt},
      {"infinity", PlistValue(inf), std::nullopt},
      {"negative infinity", PlistValue(-inf), std::nullopt},
      {"negative zero", PlistValue(-0.0), 0},
      {"true", PlistValue(true), std::nullopt},
      {"false", PlistValue(false), std::nullopt},
      {"string", PlistValue("5"), std::nullopt},
      {"data", PlistValue(PlistData{5}), std::nullopt},
      {"dictionary", PlistValue(PlistDictionary{{"v", PlistValue(5)}}), std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(appSettingsInteger(row.value), row.expected) << row.why;
}

TEST(AppSettings, BooleanSettingsAcceptOnlyBooleans) {
  struct Row {
    const char* why;
    std::string_view key;
    PlistValue stored;
    bool dockBadge;
    bool reminders;
  };
  // Both settings default to true, so a 0 or "false" taken for a boolean would show up as false.
  // Only a real false may switch one off.
  const Row rows[] = {
      {"badge off", AppSettingKey::dockBadge, false, false, true},
      {"badge number 0 is not a boolean", AppSettingKey::dockBadge, 0, true, true},
      {"badge real 0 is not a boolean", AppSettingKey::dockBadge, 0.0, true, true},
      {"badge string", AppSettingKey::dockBadge, "false", true, true},
      {"reminders off", AppSettingKey::reminders, false, true, false},
      {"reminders number 0", AppSettingKey::reminders, 0, true, true},
      {"reminders on", AppSettingKey::reminders, true, true, true},
  };
  for (const auto& row : rows) {
    const AppSettings read = readOne(row.key, row.stored);
    EXPECT_EQ(read.dockBadge, row.dockBadge) << row.why;
    EXPECT_EQ(read.remindersShown, row.reminders) << row.why;
  }
}

TEST(AppSettings, CloseWindowQuitsOnlyForTheExactText) {
  struct Row {
    const char* why;
    PlistValue stored;
    MainWindowClose expected;
  };
  // "keepRunning" is what the writer stores, yet the reader does not look for it: it gives hideApp
  // just as unknown text does.
  const Row rows[] = {
      {"quit", "quit", MainWindowClose::quit},
      {"capital Q", "Quit", MainWindowClose::hideApp},
      {"keep running", "keepRunning", MainWindowClose::hideApp},
      {"other text", "hideApp", MainWindowClose::hideApp},
      {"trailing space", "quit ", MainWindowClose::hideApp},
      {"boolean", true, MainWindowClose::hideApp},
      {"number", 1, MainWindowClose::hideApp},
  };
  for (const auto& row : rows)
    EXPECT_EQ(readOne(AppSettingKey::closeWindow, row.stored).closeWindow, row.expected) << row.why;
}

TEST(AppSettings, AlertSwitchesChangeOnlyTheirKind) {
  // Starts from crisis and safety. Refills is added and crisis removed; the number for messages
  // and the text for safety are ignored, so safety stays on and messages off. The miscased and
  // unknown keys are never looked up.
  const AppSettings read = readAppSettings({
      {"qlm.alerts.refills", true},
      {"qlm.alerts.crisis", false},
      {"qlm.alerts.messages", 1},      // a number is not a switch
      {"qlm.alerts.safety", "false"},  // nor is a string
      {"qlm.alerts.Signoffs", true},   // keys are case-sensitive
      {"qlm.alerts.unknown", true},
  });
  EXPECT_EQ(read.adminAlerts, (AdminAlertKinds{AdminAlertKind::safety, AdminAlertKind::refills}));
}

TEST(AppSettings, UnrelatedKeysAreIgnored) {
  // Each key resembles a real one or belongs to something else. The stored 125 is a listed size,
  // so matching the key without regard to case would change the result.
  const AppSettings read = readAppSettings({
      {"qlm.alertMarks", PlistDictionary{{"crisis", PlistValue(5)}}},
      {"QLM.textSize", 125},
      {"NSWindow Frame QLMMainWindow", "0 0 800 600"},
  });
  EXPECT_EQ(read, AppSettings::defaults);
}

TEST(AppSettings, RecordHoldsEveryKey) {
  AppSettings settings;
  // The values set here all differ from the defaults, so a field the writer forgot to take from
  // the settings would show.
  settings.closeWindow = MainWindowClose::quit;
  settings.dockBadge = false;
  settings.textSizePercent = 110;
  settings.lockAfterMinutes = 1;
  settings.remindersShown = false;
  settings.adminAlerts = {AdminAlertKind::messages};
  // The whole map is compared, so an extra key fails as well as a missing one: five general keys
  // and one for each of the five alert kinds.
  const PlistStore expected{
      {"qlm.closeWindow", "quit"},   {"qlm.dockBadge", false},      {"qlm.textSize", 110},
      {"qlm.lockAfterMinutes", 1},   {"qlm.reminders", false},      {"qlm.alerts.crisis", false},
      {"qlm.alerts.safety", false},  {"qlm.alerts.messages", true}, {"qlm.alerts.signoffs", false},
      {"qlm.alerts.refills", false},
  };
  EXPECT_EQ(appSettingsRecord(settings), expected);
  // The stored text for hideApp is "keepRunning", not the name of the enumerator.
  EXPECT_EQ(appSettingsRecord(AppSettings::defaults).at("qlm.closeWindow"), PlistValue("keepRunning"));
}

TEST(AppSettings, RecordReadsBackAsTheSameRecord) {
  // Declared outside the loops so that the badge value carries over from one pass to the next.
  AppSettings settings;
  for (auto close : {MainWindowClose::hideApp, MainWindowClose::quit}) {
    for (int size : textSizeChoices) {
      for (int minutes : lockAfterChoices) {
        settings.closeWindow = close;
        settings.textSizePercent = size;
        settings.lockAfterMinutes = minutes;
        // Flips on each of the 2 * 4 * 3 = 24 passes, so both badge values are written and read
        // without another loop.
        settings.dockBadge = !settings.dockBadge;
        // Leaves out crisis and safety, which are on by default: the round trip holds only if the
        // record stores them as false.
        settings.adminAlerts = {AdminAlertKind::signoffs, AdminAlertKind::refills};
        EXPECT_EQ(readAppSettings(appSettingsRecord(settings)), settings) << size << " " << minutes;
      }
    }
  }
}

TEST(AppSettings, RecordWritesDefaultsForUnlistedChoices) {
  AppSettings settings;
  // Neither 120 percent nor 0 minutes is on its list, though both are ordinary integers the type
  // allows.
  settings.textSizePercent = 120;
  settings.lockAfterMinutes = 0;
  const PlistStore record = appSettingsRecord(settings);
  EXPECT_EQ(record.at("qlm.textSize"), PlistValue(100));
  EXPECT_EQ(record.at("qlm.lockAfterMinutes"), PlistValue(5));
  // The other fields were left alone, so once the two numbers are replaced the record reads back
  // as the full defaults.
  EXPECT_EQ(readAppSettings(record), AppSettings::defaults);
}
