/*
 * Checks the badge's two functions apart and then chained: message texts against the count each
 * should give, the size limit at its edge, the label rule, and last the labels of counts that came
 * through the parser. The tests are mostly tables, so a new case is a new row.
 */
#include "portal/bridge/dock_badge.hpp"
#include "portal/core/tests/padded_message.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace qlm;

namespace {
// Covers bodies that arrive as text; the other kind needs ScriptBody::notText and is tested
// directly.
std::optional<std::int64_t> parse(std::string text) {
  return parseDockBadgeMessage(ScriptBody::ofText(std::move(text)));
}

// A valid message of exactly `bytes` bytes.
std::string badgeOfSize(std::size_t bytes) { return paddedTo(R"({"v":1,"count":7})", bytes); }
}  // namespace

TEST(DockBadgeMessage, AcceptsExactlyVersionOneAndAWholeCount) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> count;
    const char* why;
  };
  // Numbers are judged by value and not by spelling, so 3.0 and 1e6 pass while 2.5 fails. Booleans
  // have rows of their own for both members, because a lenient reader could take true for 1 and
  // false for 0.
  const Row rows[] = {
      {R"({"v":1,"count":3})", 3, "the page's usual message"},
      {R"({"count":3,"v":1})", 3, "member order does not matter"},
      {R"({"v":1.0,"count":3})", 3, "v as 1.0"},
      {R"({"v":1,"count":0})", 0, "zero is a count"},
      {R"({"v":1,"count":-0.0})", 0, "negative zero is zero"},
      {R"({"v":1,"count":3.0})", 3, "a whole number written with a fraction"},
      {R"({"v":1,"count":1000000})", 1000000, "the largest count"},
      {R"({"v":1,"count":1e6})", 1000000, "the largest count in exponent form"},
      {R"({"v":1,"count":1000001})", std::nullopt, "one past the largest"},
      {R"({"v":1,"count":-1})", std::nullopt, "negative"},
      {R"({"v":1,"count":2.5})", std::nullopt, "a fraction"},
      {R"({"v":1,"count":true})", std::nullopt, "a boolean count"},
      {R"({"v":1,"count":false})", std::nullopt, "a boolean zero"},
      {R"({"v":1,"count":"3"})", std::nullopt, "a string count"},
      {R"({"v":1,"count":null})", std::nullopt, "a null count"},
      {R"({"v":1,"count":1e400})", std::nullopt, "infinite"},
      {R"({"v":1,"count":[3]})", std::nullopt, "an array"},
      {R"({"v":2,"count":3})", std::nullopt, "version 2"},
      {R"({"v":true,"count":3})", std::nullopt, "version as a boolean"},
      {R"({"v":"1","count":3})", std::nullopt, "version as a string"},
      {R"({"v":1,"count":3,"kind":"messages"})", std::nullopt, "an extra member"},
      {R"({"v":1})", std::nullopt, "count missing"},
      {R"({"count":3})", std::nullopt, "version missing"},
      {R"({"V":1,"count":3})", std::nullopt, "key case matters"},
      {R"({})", std::nullopt, "empty object"},
      {R"([1,3])", std::nullopt, "an array at the top"},
      {R"(3)", std::nullopt, "a bare number"},
      {R"({"v":1,"count":3)", std::nullopt, "truncated"},
      {R"({"v":1,"count":3,})", std::nullopt, "trailing comma"},
      {"", std::nullopt, "empty text"},
  };
  // EXPECT and not ASSERT, so one wrong row does not hide the rows after it; the message names the
  // row.
  for (const auto& row : rows) EXPECT_EQ(parse(row.text), row.count) << row.why << ": " << row.text;
}

TEST(DockBadgeMessage, BodyMustBeTextOfAtMost128Bytes) {
  // Checks the helper first: if the padding missed its length, the two limit checks below would
  // prove nothing.
  ASSERT_EQ(badgeOfSize(128).size(), 128u);
  EXPECT_EQ(parse(badgeOfSize(128)), 7) << "exactly the limit";
  // The same message passes at 128 bytes, so only the extra byte can be the cause of this
  // rejection.
  EXPECT_EQ(parse(badgeOfSize(129)), std::nullopt) << "valid JSON one byte over the limit";
  EXPECT_EQ(parseDockBadgeMessage(ScriptBody::notText()), std::nullopt) << "the object itself, not its text";
}

TEST(DockBadgeLabel, ShowsTheCountUpTo99) {
  struct Row {
    std::int64_t count;
    bool shown;
    std::optional<std::string> label;
    const char* why;
  };
  // 99 and 100 sit on the two sides of the cut to "99+". The row with 5 and shown false uses a
  // count that would otherwise get a label, so only the setting can remove it.
  const Row rows[] = {
      {0, true, std::nullopt, "zero removes the badge"},
      {-3, true, std::nullopt, "negative removes the badge"},
      {1, true, "1", "one"},
      {99, true, "99", "the largest shown as digits"},
      {100, true, "99+", "one past"},
      {1000000, true, "99+", "the largest count"},
      {5, false, std::nullopt, "badge setting off"},
  };
  for (const auto& row : rows) EXPECT_EQ(dockBadgeLabel(row.count, row.shown), row.label) << row.why;
  // The rows pass shown explicitly, so the default argument needs this separate call.
  EXPECT_EQ(dockBadgeLabel(5), "5") << "shown by default";
}

TEST(DockBadgeLabel, ParsedCountsGiveTheLabelsOfTheTable) {
  struct Row {
    const char* count;
    std::optional<std::string> label;
  };
  // The counts are text because they are pasted into the JSON: "100" becomes {"v":1,"count":100},
  // parses to 100 and gives "99+".
  const Row rows[] = {{"0", std::nullopt}, {"1", "1"}, {"99", "99"}, {"100", "99+"}, {"1000000", "99+"}};
  for (const auto& row : rows) {
    auto count = parse(std::string(R"({"v":1,"count":)") + row.count + "}");
    // Must stop the test on failure, since the next line dereferences count. A parsed 0 passes,
    // because the optional then holds a value.
    ASSERT_TRUE(count) << row.count;
    EXPECT_EQ(dockBadgeLabel(*count), row.label) << row.count;
  }
}
