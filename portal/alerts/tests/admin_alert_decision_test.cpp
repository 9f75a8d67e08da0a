#include "portal/alerts/admin_alert_decision.hpp"
#include "portal/alerts/admin_alert_notification.hpp"
#include "portal/alerts/admin_alert_words.hpp"

#include <gtest/gtest.h>

using namespace qlm;
using K = AdminAlertKind;

// Covers the decision for one note against the mark kept for its queue. The expected pair reads as
// keep the new mark, then show the notification.
TEST(AdminAlertDecision, DecisionTable) {
  struct Row {
    std::optional<std::int64_t> kept;
    std::int64_t mark;
    std::int64_t count;
    bool on;
    bool allowed;
    AdminAlertDecision decision;
    const char* why;
  };
  // With 10 kept, mark 11 is kept in every row, but it is shown only when the count is above 0 and
  // both switches are true. Being switched off or not allowed still moves the mark, so those items
  // are not announced later under the same mark. With nothing kept, even a count of 5 stays
  // silent.
  const Row rows[] = {
      {std::nullopt, 11, 5, true, true, {true, false}, "first report only sets the baseline"},
      {std::nullopt, 1, 0, false, false, {true, false}, "baseline whatever the rest"},
      {10, 10, 5, true, true, {false, false}, "same mark changes nothing"},
      {10, 9, 5, true, true, {false, false}, "older mark changes nothing"},
      {10, 11, 4, true, true, {true, true}, "newer mark, items waiting, on, allowed"},
      {10, 11, 1, true, true, {true, true}, "a single item"},
      {10, 11, 0, true, true, {true, false}, "newer mark with count 0"},
      {10, 11, 4, false, true, {true, false}, "switched off"},
      {10, 11, 4, true, false, {true, false}, "not allowed"},
      {10, 11, 4, false, false, {true, false}, "off and not allowed"},
  };
  for (const auto& row : rows) {
    // The row lists mark before count, while AdminAlertNote takes kind, count, mark; swapping the
    // two would still compile.
    AdminAlertNote note{K::crisis, row.count, row.mark};
    EXPECT_EQ(adminAlertDecision(note, row.kept, row.on, row.allowed), row.decision) << row.why;
  }
}

TEST(AdminAlertShouldAsk, OnlyNotAskedSwitchedOnVisibleAndOncePerRun) {
  using P = AdminAlertPermission;
  // Runs all 24 combinations of three permissions and three flags. Only one expects true: notAsked
  // with bits equal to 1, which means something is switched on, the app is not locked and no
  // question was put before.
  for (auto permission : {P::allowed, P::notAsked, P::denied}) {
    for (int bits = 0; bits < 8; ++bits) {
      bool anyOn = bits & 1, locked = bits & 2, asked = bits & 4;
      bool expected = permission == P::notAsked && anyOn && !locked && !asked;
      EXPECT_EQ(adminAlertShouldAsk(permission, anyOn, locked, asked), expected)
          << "permission " << static_cast<int>(permission) << " anyOn " << anyOn << " locked " << locked << " asked "
          << asked;
    }
  }
}

// Chains the two lookups, so each row checks the system number's permission and the words shown
// for that permission.
TEST(AdminAlertPermission, MapsTheSystemStatusAndItsWords) {
  struct Row {
    std::int64_t system;
    AdminAlertPermission permission;
    const char* words;
    const char* why;
  };
  // Values 2 and 3 both count as allowed. Both 4 and the out-of-range -1 fall to denied, not to
  // notAsked, so an unexpected status does not lead to a permission question.
  const Row rows[] = {
      {0, AdminAlertPermission::notAsked, "Not turned on yet", "not determined"},
      {1, AdminAlertPermission::denied, "Turned off in System Settings", "denied"},
      {2, AdminAlertPermission::allowed, "Allowed", "authorized"},
      {3, AdminAlertPermission::allowed, "Allowed", "provisional"},
      {4, AdminAlertPermission::denied, "Turned off in System Settings", "ephemeral"},
      {-1, AdminAlertPermission::denied, "Turned off in System Settings", "out of range"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(adminAlertPermission(row.system), row.permission) << row.why;
    EXPECT_EQ(adminAlertPermissionWords(adminAlertPermission(row.system)), row.words) << row.why;
  }
}

// Pins the complete entry of each of the five kinds; only crisis and safety expect a sound.
TEST(AdminAlertWords, TextsSoundsAndPlacesPerKind) {
  struct Row {
    K kind;
    AdminAlertWords words;
    bool sounds;
    AdminAlertPlace place;
  };
  const Row rows[] = {
      {K::crisis,
       {"A new crisis event", "new crisis events", "Open the Crisis board.", "New crisis events"},
       true,
       {"crisis", "/admin?tab=crisis"}},
      {K::safety,
       {"A new safety alert", "new safety alerts", "Open Action required.", "Safety alerts"},
       true,
       {"dashboard", "/admin?tab=dashboard"}},
      {K::messages,
       {"New message from a client", "new messages from clients", "Open Messaging.", "New client messages"},
       false,
       {"messaging", "/admin?tab=messaging"}},
      {K::signoffs,
       {"A sign-off is waiting", "sign-offs are waiting", "Open the Sign-off desk.", "Sign-off requests"},
       false,
       {"signoffDesk", "/admin?tab=tasks&sub=signoffDesk"}},
      {K::refills,
       {"A refill request came in", "refill requests came in", "Open the refill queue.", "Refill requests"},
       false,
       {"refillQueue", "/admin?tab=medications&sub=refillQueue"}},
  };
  for (const auto& row : rows) {
    // The raw kind name labels a failure, since the three checks below share one row.
    auto raw = toRawValue(row.kind);
    EXPECT_EQ(adminAlertWords(row.kind), row.words) << raw;
    EXPECT_EQ(adminAlertSounds(row.kind), row.sounds) << raw;
    EXPECT_EQ(adminAlertPlace(row.kind), row.place) << raw;
  }
}

TEST(AdminAlertTitle, OneBelowTwoElseCountAndMany) {
  struct Row {
    K kind;
    std::int64_t count;
    const char* title;
  };
  // The wording switches between 1 and 2. A count of -4 cannot come out of the parser, but the
  // title function must still answer it; 999 is the largest count the parser accepts.
  const Row rows[] = {
      {K::crisis, 1, "A new crisis event"},
      {K::crisis, 0, "A new crisis event"},
      {K::crisis, -4, "A new crisis event"},
      {K::crisis, 2, "2 new crisis events"},
      {K::crisis, 4, "4 new crisis events"},
      {K::refills, 3, "3 refill requests came in"},
      {K::messages, 999, "999 new messages from clients"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(adminAlertTitle(row.kind, row.count), row.title) << row.count;
  }
}

TEST(AdminAlertNotification, CrisisNoteWithFourItems) {
  auto n = adminAlertNotification({K::crisis, 4, 1700000000000});
  EXPECT_EQ(n.identifier, "qlm-alert-crisis-1700000000000");
  EXPECT_EQ(n.title, "4 new crisis events");
  EXPECT_EQ(n.body, "Open the Crisis board.");
  EXPECT_TRUE(n.sound);
  EXPECT_EQ(n.userInfoKey, "alertKind");
  EXPECT_EQ(n.userInfoValue, "crisis");
  EXPECT_EQ(n.threadIdentifier, "org.quellmoor.admin.alerts");
  EXPECT_FALSE(adminAlertNotification({K::refills, 2, 42}).sound) << "refills are silent";
  EXPECT_EQ(n.replaceKey, "qlm-alert-crisis") << "one per queue, whatever the mark";
  EXPECT_EQ(adminAlertNotification({K::refills, 2, 42}).replaceKey, "qlm-alert-refills");
}

TEST(AdminAlertSoundDue, OnceAMinutePerQueueAndAgainAfterTheClockWasSetBack) {
  struct Row {
    const char* why;
    std::optional<std::int64_t> last;
    std::int64_t now;
    bool due;
  };
  const std::vector<Row> rows{
      {"never played", std::nullopt, 1000, true},      {"just played", 100000, 100000, false},
      {"59.999 s ago", 100000, 159999, false},         {"a minute ago", 100000, 160000, true},
      {"the clock was set back", 100000, 99999, true},
  };
  for (const auto& row : rows) EXPECT_EQ(adminAlertSoundDue(row.last, row.now), row.due) << row.why;
}

TEST(AdminAlertIdentifier, KindAndMarkInDecimal) {
  EXPECT_EQ(adminAlertIdentifier({K::refills, 1, 42}), "qlm-alert-refills-42");
  // The largest mark the integer rule admits must appear in plain digits, and a count of 0 leaves
  // no trace in the identifier.
  EXPECT_EQ(adminAlertIdentifier({K::signoffs, 0, 9007199254740991}), "qlm-alert-signoffs-9007199254740991");
}

TEST(AdminAlertKindOfNotification, TrustsTheUserInfoNotTheIdentifier) {
  // This identifier spells out crisis, so any other result in the table can only come from the
  // user info.
  const std::string crisisId = adminAlertIdentifier({K::crisis, 1, 5});
  struct Row {
    std::string identifier;
    std::optional<std::string_view> kind;
    std::optional<K> result;
    const char* why;
  };
  // Rows that use crisisId pass the prefix check and depend on the user info alone. The last three
  // carry a valid kind and fail on the prefix, which is compared with letter case and has to be
  // complete.
  const Row rows[] = {
      {crisisId, "crisis", K::crisis, "our crisis alert"},
      {crisisId, "refills", K::refills, "user info wins over the identifier's text"},
      {"qlm-alert-", "safety", K::safety, "prefix alone"},
      {crisisId, std::nullopt, std::nullopt, "user info missing"},
      {crisisId, "Crisis", std::nullopt, "other letter case"},
      {crisisId, "journal", std::nullopt, "not a kind"},
      {crisisId, "", std::nullopt, "empty user info"},
      {"qlm-reminder-a9", "crisis", std::nullopt, "a reminder's identifier"},
      {"QLM-ALERT-crisis-5", "crisis", std::nullopt, "prefix in other letter case"},
      {"", "crisis", std::nullopt, "empty identifier"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(adminAlertKind(row.identifier, row.kind), row.result) << row.why;
  }
}

TEST(AdminAlertNotification, FailureLine) {
  EXPECT_EQ(adminAlertNotShownLine("UNErrorDomain", 1401), "[qlm] notification not shown (UNErrorDomain 1401)\n");
}

TEST(AdminAlertWords, SettingsNoteIsExact) {
  EXPECT_EQ(adminAlertsNote(),
            "Notifications say what is waiting and how many \xE2\x80\x94 never a client\xE2\x80\x99s name or anything "
            "clinical. They show while the app is hidden or locked; clicking one unlocks first. The number on the "
            "Dock icon is a setting of its own, under General.");
}
