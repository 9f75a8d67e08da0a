/*
 * Checks marks on their way in from the preferences and out to the preferences and the page. The
 * integer rule is tested first on single values, then through whole records, where a bad entry
 * must cost only its own kind. The last two tests fix the written forms, including that numbers
 * stay integers and do not turn into reals.
 */
#include "portal/alerts/admin_alert_marks.hpp"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qlm;
using K = AdminAlertKind;

TEST(AlertJSONInteger, StoredNumbersFollowTheIntegerRule) {
  struct Row {
    std::optional<PlistValue> value;
    std::optional<std::int64_t> result;
    const char* why;
  };
  // The limit is 2^53 - 1 on either side of zero, so 2^53 fails both as an integer and as a real
  // although a double holds it exactly. Booleans must not pass as 1 or 0.
  const Row rows[] = {
      {PlistValue(3), 3, "integer"},
      {PlistValue(3.0), 3, "whole real"},
      {PlistValue(3.5), std::nullopt, "fractional real"},
      {PlistValue(std::int64_t{9007199254740991}), 9007199254740991, "2^53-1"},
      {PlistValue(std::int64_t{9007199254740992}), std::nullopt, "2^53"},
      {PlistValue(std::int64_t{-9007199254740991}), -9007199254740991, "-(2^53-1)"},
      {PlistValue(9007199254740992.0), std::nullopt, "2^53 as a real"},
      {PlistValue(std::numeric_limits<std::int64_t>::max()), std::nullopt, "largest 64-bit integer"},
      {PlistValue(std::numeric_limits<double>::infinity()), std::nullopt, "infinity"},
      {PlistValue(std::nan("")), std::nullopt, "NaN"},
      {PlistValue(true), std::nullopt, "boolean true"},
      {PlistValue(false), std::nullopt, "boolean false"},
      {PlistValue("3"), std::nullopt, "string"},
      {PlistValue(PlistData{3}), std::nullopt, "data"},
      {PlistValue(PlistArray{PlistValue(3)}), std::nullopt, "array"},
      {std::nullopt, std::nullopt, "nothing"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(alertJSONInteger(row.value), row.result) << row.why;
  }
}

TEST(AdminAlertMarks, ReadingDropsWhatIsNotAPositiveInteger) {
  struct Row {
    std::optional<PlistValue> stored;
    AdminAlertMarks marks;
    const char* why;
  };
  // The first row mixes one good entry with a zero, a string and a boolean, and only crisis 5
  // survives. Keys are looked up by exact raw value, so "Crisis" and "other" are simply not found.
  // A stored value that is no dictionary reads like an empty record.
  const Row rows[] = {
      {PlistValue(PlistDictionary{{"crisis", 5}, {"safety", 0}, {"messages", "7"}, {"refills", true}}),
       {{K::crisis, 5}},
       "the damaged record reads as crisis only"},
      {PlistValue(PlistDictionary{{"crisis", 12}, {"refills", 7}}), {{K::crisis, 12}, {K::refills, 7}}, "clean record"},
      {PlistValue(PlistDictionary{{"signoffs", 4.0}}), {{K::signoffs, 4}}, "whole real"},
      {PlistValue(PlistDictionary{{"signoffs", 4.5}}), {}, "fractional real"},
      {PlistValue(PlistDictionary{{"messages", -3}}), {}, "negative"},
      {PlistValue(PlistDictionary{{"messages", std::int64_t{9007199254740992}}}), {}, "beyond 2^53-1"},
      {PlistValue(PlistDictionary{{"Crisis", 5}, {"other", 9}}), {}, "unknown and other-case keys ignored"},
      {PlistValue(PlistDictionary{{"safety", PlistDictionary{{"mark", 5}}}}), {}, "nested record"},
      {PlistValue(PlistDictionary{}), {}, "empty record"},
      {PlistValue(PlistArray{PlistValue(5)}), {}, "an array"},
      {PlistValue("crisis=5"), {}, "a string"},
      {PlistValue(5), {}, "a number"},
      {std::nullopt, {}, "nothing stored"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(readAdminAlertMarks(row.stored), row.marks) << row.why;
  }
}

TEST(AdminAlertMarks, RecordRoundTrips) {
  // Includes 2^53 - 1 so that the round trip also covers the largest mark the reader accepts.
  const AdminAlertMarks marks{{K::crisis, 12}, {K::refills, 7}, {K::signoffs, 9007199254740991}};
  auto record = adminAlertMarksRecord(marks);
  EXPECT_EQ(record, (PlistDictionary{{"crisis", 12}, {"refills", 7}, {"signoffs", std::int64_t{9007199254740991}}}));
  // The pointer is non-null only when the entry holds an integer; the reader alone would not show
  // the difference, since it takes 12.0 as well.
  EXPECT_TRUE(record.at("crisis").as<std::int64_t>()) << "stored as an integer, not a real";
  EXPECT_EQ(readAdminAlertMarks(PlistValue(record)), marks);
  EXPECT_TRUE(adminAlertMarksRecord({}).empty());
}

TEST(AdminAlertReply, HoldsVersionRidAndMarks) {
  EXPECT_EQ(boost::json::serialize(adminAlertReply(4, {})), R"({"v":1,"rid":4,"marks":{}})");
  // The marks are given with refills first, yet crisis must come first in the text: the order
  // comes from the kind list. Comparing serialized text makes that order part of the test.
  EXPECT_EQ(boost::json::serialize(adminAlertReply(0, {{K::refills, 7}, {K::crisis, 12}})),
            R"({"v":1,"rid":0,"marks":{"crisis":12,"refills":7}})");
  auto reply = adminAlertReply(9007199254740991, {{K::safety, 3}});
  EXPECT_EQ(reply.size(), 3u);
  EXPECT_TRUE(reply.at("rid").is_int64());
  EXPECT_TRUE(reply.at("marks").at("safety").is_int64());
}
