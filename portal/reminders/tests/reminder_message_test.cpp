/*
 * Tests parseReminderMessage and isReminderId against tables of JSON texts and ids. Helpers build
 * the texts: entry writes one reminder, entries a run of distinct ones, and schedule wraps a list
 * in a complete message, which parse reads against a fixed clock. Rows with wrongly typed or
 * missing fields spell out their JSON by hand, since entry always writes a string id, a whole time
 * and a string kind. Where a limit is tested, a value at the limit is paired with one a single
 * step past it.
 */
#include "portal/core/tests/padded_message.hpp"
#include "portal/reminders/reminder_constants.hpp"
#include "portal/reminders/reminder_message.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace qlm;

namespace {

// The handwritten rows repeat this number as 1700000000000 or 1.7e12, so changing it means
// changing them too, or their times may leave the accepted window.
constexpr std::int64_t now = 1'700'000'000'000;

// The clock can be replaced, which the tests of extreme and very late clocks rely on.
std::optional<ReminderMessage> parse(const std::string& text, std::int64_t nowMs = now) {
  return parseReminderMessage(ScriptBody::ofText(text), nowMs);
}

// The id and kind are pasted in without JSON escaping, so a quote or backslash in them would break
// the text instead of testing the field.
std::string entry(const std::string& id, std::int64_t at, const std::string& kind = "journal") {
  return R"({"id":")" + id + R"(","at":)" + std::to_string(at) + R"(,"kind":")" + kind + R"("})";
}

// The rid is fixed at 3, which the tests that compare a whole parsed schedule expect.
std::string schedule(const std::string& entries) {
  return R"({"v":1,"rid":3,"type":"schedule","reminders":[)" + entries + "]}";
}

// Ids run r0, r1, r2 and so on, and times rise by 1 ms from now. No entry is a duplicate or
// outside the window, so a long list can fail on its count alone.
std::string entries(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) list += ",";
    list += entry("r" + std::to_string(i), now + static_cast<std::int64_t>(i));
  }
  return list;
}

// A status text of exactly `size` bytes.
std::string statusOfSize(std::size_t size) { return paddedTo(R"({"v":1,"rid":0,"type":"status"})", size); }

}  // namespace

TEST(ReminderMessage, SimpleRequestsNeedVersionRidAndTypeOnly) {
  struct Row {
    std::string text;
    std::optional<ReminderMessage> result;
    const char* why;
  };
  // Numbers are judged by value, not spelling: 2.0 and 1e0 are read as whole, 0.5 is not. The
  // upper limit is 2^53-1, the last point up to which a double tells neighbouring integers apart;
  // 2^53 is refused. -(2^53-1) is within the integer range, so the parser's own sign check is what
  // refuses it. The rows with reminders or an extra key show that each type demands its exact set
  // of keys.
  const Row rows[] = {
      {R"({"v":1,"rid":0,"type":"status"})", ReminderMessage::status(0), "status"},
      {R"({"v":1.0,"rid":0,"type":"status"})", ReminderMessage::status(0), "v written as 1.0"},
      {R"({"v":1,"rid":5,"type":"enable"})", ReminderMessage::enable(5), "enable"},
      {R"({"v":1,"rid":6,"type":"disable"})", ReminderMessage::disable(6), "disable"},
      {R"({"rid":6,"type":"disable","v":1})", ReminderMessage::disable(6), "key order does not matter"},
      {R"({"v":1,"rid":2.0,"type":"status"})", ReminderMessage::status(2), "rid written as 2.0"},
      {R"({"v":1,"rid":9007199254740991,"type":"status"})", ReminderMessage::status(9007199254740991), "rid 2^53-1"},
      {R"({"v":true,"rid":0,"type":"status"})", std::nullopt, "v as a boolean"},
      {R"({"v":"1","rid":0,"type":"status"})", std::nullopt, "v as a string"},
      {R"({"v":2,"rid":0,"type":"status"})", std::nullopt, "v 2"},
      {R"({"v":1.5,"rid":0,"type":"status"})", std::nullopt, "v 1.5"},
      {R"({"rid":0,"type":"status"})", std::nullopt, "v missing"},
      {R"({"v":null,"rid":0,"type":"status"})", std::nullopt, "v null"},
      {R"({"v":1,"rid":1e0,"type":"status"})", ReminderMessage::status(1), "rid in exponent form"},
      {R"({"v":1,"rid":null,"type":"status"})", std::nullopt, "rid null"},
      {R"({"v":1,"rid":18446744073709551615,"type":"status"})", std::nullopt, "rid beyond signed 64 bits"},
      {R"({"v":1,"rid":-9007199254740991,"type":"status"})", std::nullopt, "rid -(2^53-1): whole but negative"},
      {R"({"v":1,"rid":-1,"type":"status"})", std::nullopt, "rid -1"},
      {R"({"v":1,"rid":9007199254740992,"type":"status"})", std::nullopt, "rid 2^53"},
      {R"({"v":1,"rid":0.5,"type":"status"})", std::nullopt, "rid not whole"},
      {R"({"v":1,"rid":false,"type":"status"})", std::nullopt, "rid as a boolean"},
      {R"({"v":1,"rid":"0","type":"status"})", std::nullopt, "rid as a string"},
      {R"({"v":1,"type":"status"})", std::nullopt, "rid missing"},
      {R"({"v":1,"rid":0,"type":1})", std::nullopt, "type not a string"},
      {R"({"v":1,"rid":0})", std::nullopt, "type missing"},
      {R"({"v":1,"rid":0,"type":null})", std::nullopt, "type null"},
      {R"({"v":1,"rid":0,"type":"Status"})", std::nullopt, "type in other letter case"},
      {R"({"v":1,"rid":0,"type":"open"})", std::nullopt, "unknown type"},
      {R"({"v":1,"rid":0,"type":"status","reminders":[]})", std::nullopt, "status with reminders"},
      {R"({"v":1,"rid":0,"type":"enable","extra":1})", std::nullopt, "enable with an extra key"},
      {R"({"v":1,"rid":0,"type":"schedule"})", std::nullopt, "schedule without reminders"},
      {R"({"v":1,"rid":0,"type":"schedule","reminders":{}})", std::nullopt, "reminders not an array"},
      {R"({"v":1,"rid":0,"type":"schedule","reminders":null})", std::nullopt, "reminders null"},
      {R"({"v":1,"rid":0,"type":"enable","reminders":[]})", std::nullopt, "enable with reminders"},
      {R"({"v":1,"rid":0,"type":"schedule","reminders":[],"x":0})", std::nullopt, "schedule with an extra key"},
  };
  for (const auto& row : rows) {
    // Comparing the whole optional checks the request's type and its rid together, not merely that
    // something was parsed.
    EXPECT_EQ(parse(row.text), row.result) << row.why;
  }
}

TEST(ReminderMessage, BodyMustBeBoundedJsonTextOfAnObject) {
  // Ties the constant to the number written in the rows below, so a changed limit fails here with
  // a clear cause.
  ASSERT_EQ(statusOfSize(reminderMessageMaxBytes).size(), 16384u);
  struct Row {
    ScriptBody body;
    bool parses;
    const char* why;
  };
  const Row rows[] = {
      {ScriptBody::ofText(statusOfSize(16384)), true, "exactly 16384 bytes"},
      {ScriptBody::ofText(statusOfSize(16385)), false, "one byte over"},
      {ScriptBody::ofText(""), false, "empty text"},
      {ScriptBody::notText(), false, "an object instead of text"},
      {ScriptBody::ofText(R"([{"v":1,"rid":0,"type":"status"}])"), false, "array at the top"},
      {ScriptBody::ofText(R"({"v":1,"rid":0,"type":"status")"), false, "truncated JSON"},
  };
  for (const auto& row : rows) {
    // Calls the parser directly, because parse wraps a string and could not pass the notText body.
    EXPECT_EQ(parseReminderMessage(row.body, now).has_value(), row.parses) << row.why;
  }
}

TEST(ReminderMessage, ScheduleAtTheSizeLimitStillParses) {
  // Entries here take 47 or 48 bytes each, so 64 of them with commas and the outer message come to
  // about 3200 bytes, leaving ample room for padding.
  std::string body = schedule(entries(reminderScheduleMax));
  ASSERT_LT(body.size(), reminderMessageMaxBytes);
  const std::string fits = paddedTo(body, reminderMessageMaxBytes);
  auto parsed = parse(fits);
  // Must be fatal, since the next line dereferences the result.
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<ReminderMessage::Schedule>(parsed->value).reminders.size(), 64u);
  // A leading space is legal JSON whitespace, so the text would still parse and its length is the
  // one thing wrong with it.
  EXPECT_FALSE(parse(" " + fits)) << "one byte over";
}

// Every limit of a page's message, at its edge and one step past it. The
// names the feature uses are checked where they are used: the user agent in
// the site values' tests, the channel and the open event in the app's.
TEST(ReminderLimits, EachHoldsAtItsEdgeAndRefusesOneStepPast) {
  struct Row {
    std::string body;
    bool parses;
    const char* why;
  };
  // The limits are written as literals, not taken from the constants, so that changing a constant
  // makes a row fail. 86'400'000 ms is 24 * 60 * 60 * 1000, and 604'860'000 ms is seven of those
  // days plus 60'000 ms. The list of 65 stays far below the byte limit, so its count is what
  // refuses it.
  const Row rows[] = {
      {statusOfSize(16384), true, "a message of 16384 bytes"},
      {statusOfSize(16385), false, "a message of 16385 bytes"},
      {schedule(entries(64)), true, "64 reminders"},
      {schedule(entries(65)), false, "65 reminders"},
      {schedule(entry(std::string(16, 'a'), now)), true, "an id of 16 characters"},
      {schedule(entry(std::string(17, 'a'), now)), false, "an id of 17 characters"},
      {schedule(entry("a1", now - 86'400'000)), true, "due 24 hours ago"},
      {schedule(entry("a1", now - 86'400'001)), false, "due 24 hours and 1 ms ago"},
      {schedule(entry("a1", now + 604'860'000)), true, "due in 7 days and 1 minute"},
      {schedule(entry("a1", now + 604'860'001)), false, "due 1 ms after that"},
  };
  for (const auto& row : rows) EXPECT_EQ(parse(row.body).has_value(), row.parses) << row.why;
}

TEST(ReminderId, DigitsAndLowerCaseAsciiLettersUpToSixteen) {
  struct Row {
    std::string id;
    bool valid;
    const char* why;
  };
  // Length is counted in bytes: fifteen ASCII characters and one two-byte letter make 17, one too
  // many. The shorter multi-byte row has 10 bytes, so there the character test alone must refuse
  // it. The NUL row gives its length of 3 explicitly, as a string built from the bare literal
  // would end at "a".
  const Row rows[] = {
      {"a", true, "one letter"},
      {"0", true, "one digit"},
      {"abcdefghij012345", true, "16 characters"},
      {"abcdefghij0123456", false, "17 characters"},
      {"", false, "empty"},
      {"aB", false, "upper-case letter"},
      {"a-b", false, "hyphen"},
      {"a b", false, "space"},
      {"a_b", false, "underscore"},
      {"\xc3\xa9", false, "one multi-byte character"},
      {"abcdefghij01234\xc3\xa9", false, "16 characters, the last multi-byte (17 bytes)"},
      {"abcdefgh\xc3\xa9", false, "multi-byte letter within the length"},
      {std::string("a\0b", 3), false, "embedded NUL"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(isReminderId(row.id), row.valid) << row.why;
  }
}

TEST(ReminderMessage, ScheduleEntriesAreCheckedOneByOne) {
  struct Row {
    std::string list;
    bool parses;
    const char* why;
  };
  const Row rows[] = {
      {"", true, "empty list"},
      {entry("a1", now + 1000), true, "one valid entry"},
      {entry("abcdefghij012345", now), true, "16-character id"},
      {entry("abcdefghij0123456", now), false, "17-character id"},
      {entry("aB1", now), false, "upper-case letter in the id"},
      {entry("a-1", now), false, "hyphen in the id"},
      {entry("", now), false, "empty id"},
      {entry("a1", now) + "," + entry("a1", now + 5), false, "id repeated"},
      {entry("a1", now) + "," + entry("b1", now) + "," + entry("a1", now), false, "id repeated later"},
      {R"({"id":"\u0061\u0031","at":)" + std::to_string(now) + R"(,"kind":"food"})", true,
       "escaped ASCII id is the same id"},
      {entry("a1", now + 604860000), true, "at exactly the horizon"},
      {entry("a1", now + 604860001), false, "one millisecond past the horizon"},
      {entry("a1", now - 86400000), true, "at exactly the past tolerance"},
      {entry("a1", now - 86400001), false, "one millisecond before the past tolerance"},
      {R"({"id":"a1","at":1.7e12,"kind":"food"})", true, "at in exponent form, whole"},
      {R"({"id":"a1","at":1700000000000.5,"kind":"food"})", false, "at not whole"},
      {R"({"id":"a1","at":true,"kind":"food"})", false, "at as a boolean"},
      {R"({"id":"a1","at":"1700000000000","kind":"food"})", false, "at as a string"},
      {R"({"id":1,"at":1700000000000,"kind":"food"})", false, "id as a number"},
      {R"({"id":null,"at":1700000000000,"kind":"food"})", false, "id null"},
      {R"({"id":"a1","at":null,"kind":"food"})", false, "at null"},
      {R"({"id":"a1","at":1700000000000,"kind":null})", false, "kind null"},
      {R"({"at":1700000000000,"kind":"food"})", false, "id missing"},
      {R"({"id":"a1","kind":"food"})", false, "at missing"},
      {entry("a1", now, "Journal"), false, "kind in other letter case"},
      {entry("a1", now, "journals"), false, "unknown kind"},
      {R"({"id":"a1","at":1700000000000,"kind":3})", false, "kind as a number"},
      {R"({"id":"a1","at":1700000000000})", false, "kind missing"},
      {R"({"id":"a1","at":1700000000000,"kind":"food","x":1})", false, "extra key in an entry"},
      {R"("a1")", false, "entry not an object"},
      {entry("a1", now) + ",null", false, "a later entry fails"},
      {entries(64), true, "64 entries"},
      {entries(65), false, "65 entries"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse(schedule(row.list)).has_value(), row.parses) << row.why;
  }
}

TEST(ReminderMessage, ScheduleKeepsThePagesOrderAndValues) {
  // The first entry is both later in time and higher in id than the second, so sorting by either
  // would change the order and be noticed. The one 5 ms in the past is kept: the parser allows it,
  // and remindersToSchedule is the step that drops past times.
  auto parsed = parse(schedule(entry("b2", now + 10, "food") + "," + entry("a9", now - 5, "skillBuilder")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, ReminderMessage::schedule(
                         3, {{"b2", now + 10, ReminderKind::food}, {"a9", now - 5, ReminderKind::skillBuilder}}));
  // The rid is read through the visitor, here from the Schedule alternative.
  EXPECT_EQ(parsed->rid(), 3);
}

TEST(ReminderMessage, EveryKindIsReadByItsRawValue) {
  // Builds each text from toRawValue, so writing and reading must agree for every kind in
  // allReminderKinds.
  for (auto kind : allReminderKinds) {
    std::string raw(toRawValue(kind));
    // An entry due exactly now lies inside the window, which leaves the kind as the one thing that
    // varies.
    auto parsed = parse(schedule(entry("a1", now, raw)));
    ASSERT_TRUE(parsed) << raw;
    EXPECT_EQ(std::get<ReminderMessage::Schedule>(parsed->value).reminders.at(0).kind, kind) << raw;
  }
}

TEST(ReminderMessage, ExtremeClocksRefuseEntriesWithoutOverflow) {
  // No readable "at" lies within a day of these clocks; the window ends must not wrap around.
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // The upper end would pass the largest 64-bit value and is clamped to it, while the lower end
  // stays one tolerance below the clock. 2^53-1 is about 9.0e15 against a clock of about 9.2e18,
  // so it is far too old.
  EXPECT_FALSE(parse(schedule(entry("a1", 9007199254740991)), max));
  EXPECT_FALSE(parse(schedule(entry("a1", -9007199254740991)), max));
  // The mirrored case: now the lower end is clamped to the smallest value, and both times lie far
  // beyond the horizon.
  EXPECT_FALSE(parse(schedule(entry("a1", -9007199254740991)), min));
  EXPECT_FALSE(parse(schedule(entry("a1", 9007199254740991)), min));
  // The window is worked out inside readEntry, which is not called for an empty list.
  EXPECT_TRUE(parse(schedule(""), max)) << "an empty list needs no window";
}

TEST(ReminderMessage, AtFollowsTheIntegerRuleAtItsLargestValues) {
  // A clock just below 2^53, so that both values lie inside the window.
  constexpr std::int64_t late = 9007199254740991 - 1000;
  // Exactly 1000 ms after the clock, so well inside the window.
  EXPECT_TRUE(parse(schedule(entry("a1", 9007199254740991)), late)) << "2^53-1";
  // Just 1001 ms after the clock and also inside the window, so the integer rule, not the time
  // check, must be what refuses it.
  EXPECT_FALSE(parse(schedule(entry("a1", 9007199254740992)), late)) << "2^53";
}
