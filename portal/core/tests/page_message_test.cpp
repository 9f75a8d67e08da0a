/*
 * Pins how text sent by a page is turned into a PageMessage and how its members are then read.
 * Reading checks the length in bytes, the JSON itself and that the top level is an object; key
 * sets and the version are separate checks made on the result. Accessors answer with nothing for a
 * missing member or another type instead of converting it. The integer rule is tested directly on
 * parsed JSON values.
 */
#include "portal/core/page_message.hpp"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

using namespace qlm;

namespace {
// Texts passed without a limit must stay within 128 bytes, or the result is empty for their length
// alone.
std::optional<PageMessage> readText(std::string text, std::size_t max = 128) {
  return PageMessage::read(ScriptBody::ofText(std::move(text)), max);
}
}  // namespace

TEST(PageMessage, BodyMustBeBoundedTextOfAnObject) {
  struct Row {
    std::optional<std::string> text;
    std::size_t max;
    bool reads;
    const char* why;
  };
  // The JSON around the padding takes 16 bytes, 14 before the x's and 2 after, so 112 x's bring
  // the text to exactly 128.
  const std::string fits = R"({"v":1,"pad":")" + std::string(128 - 16, 'x') + R"("})";
  ASSERT_EQ(fits.size(), 128u);
  const Row rows[] = {
      {R"({"v":1})", 128, true, "small object"},
      {fits, 128, true, "exactly the limit"},
      {fits, 127, false, "one byte over"},
      {"", 128, false, "empty text"},
      {std::nullopt, 128, false, "not text"},
      {"[1]", 128, false, "array at the top"},
      {"\"{}\"", 128, false, "string at the top"},
      {"{\"v\":1", 128, false, "truncated"},
      {"{\"v\":\"\xff\"}", 128, false, "invalid UTF-8"},
      {"{\"a\":\"\xc3\xa9\"}", 8, false, "multi-byte text counted in bytes: 10 > 8"},
      {"{\"a\":\"\xc3\xa9\"}", 10, true, "multi-byte text counted in bytes: 10"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PageMessage::read(ScriptBody{row.text}, row.max).has_value(), row.reads) << row.why;
  }
}

TEST(PageMessage, ExactKeySets) {
  auto m = readText(R"({"v":1,"count":2,"label":"x"})");
  ASSERT_TRUE(m);
  // The first list names required keys, the second optional ones: "label" is allowed there and
  // "other" may be absent. A key in neither list refuses the message, as does a missing required
  // key.
  EXPECT_TRUE(m->hasKeys({"v", "count", "label"}));
  EXPECT_TRUE(m->hasKeys({"v", "count"}, {"label", "other"}));
  EXPECT_FALSE(m->hasKeys({"v", "count"}));
  EXPECT_FALSE(m->hasKeys({"v", "count", "label", "missing"}));
}

TEST(PageMessage, VersionIsTheNumberOne) {
  struct Row {
    const char* text;
    bool one;
  };
  // The number counts, not its spelling, so 1.0 passes, while true and "1" are other types. An
  // empty object still reads as a message and is refused only by the version check.
  for (auto row : {Row{R"({"v":1})", true}, Row{R"({"v":1.0})", true}, Row{R"({"v":true})", false},
                   Row{R"({"v":"1"})", false}, Row{R"({"v":2})", false}, Row{R"({})", false}}) {
    EXPECT_EQ(readText(row.text)->isVersionOne(), row.one) << row.text;
  }
}

TEST(JsonInteger, FollowsTheIntegerRule) {
  struct Row {
    const char* json;
    std::optional<std::int64_t> result;
  };
  // The accepted range ends at 2^53 - 1 on both sides. From 2^53 on a double no longer tells
  // neighbours apart: 2^53 + 1 rounds to 2^53. Whole values pass in any notation, so 1e3 gives
  // 1000; 18446744073709551615 is 2^64 - 1 and would not fit the signed result either.
  const Row rows[] = {
      {"0", 0},
      {"1.0", 1},
      {"-7", -7},
      {"9007199254740991", 9007199254740991},
      {"-9007199254740991", -9007199254740991},
      {"9007199254740992", std::nullopt},
      {"-9007199254740992", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1.5", std::nullopt},
      {"1e400", std::nullopt},
      {"true", std::nullopt},
      {"false", std::nullopt},
      {"\"3\"", std::nullopt},
      {"null", std::nullopt},
      {"1e3", 1000},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(jsonInteger(boost::json::parse(row.json)), row.result) << row.json;
  }
}

TEST(JsonInteger, AMissingValueIsNothingAndAPresentOneFollowsTheRule) {
  const auto object = boost::json::parse(R"({"n":42,"h":1.5})").as_object();
  struct Row {
    const char* key;
    std::optional<std::int64_t> result;
    const char* why;
  };
  const Row rows[] = {
      {"n", 42, "a member that is there is read by the rule"},
      {"h", std::nullopt, "the rule still refuses a fraction"},
      {"absent", std::nullopt, "a member that is not there is nothing"},
  };
  // if_contains gives a null pointer for an absent key, which jsonInteger accepts, so callers need
  // no check of their own.
  for (const auto& row : rows) EXPECT_EQ(jsonInteger(object.if_contains(row.key)), row.result) << row.why;
  EXPECT_EQ(jsonInteger(static_cast<const boost::json::value*>(nullptr)), std::nullopt) << "nothing gives nothing";
}

TEST(PageMessage, TypedAccessorsRefuseOtherTypes) {
  auto m = readText(R"({"s":"text","n":2.5,"b":true,"a":[1],"o":{"k":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->string("s"), "text");
  EXPECT_FALSE(m->string("n"));
  EXPECT_EQ(m->number("n"), 2.5);
  EXPECT_FALSE(m->number("b"));
  EXPECT_FALSE(m->integer("n"));
  EXPECT_EQ(m->boolean("b"), true);
  EXPECT_FALSE(m->boolean("s"));
  // Arrays and nested objects come back as pointers, null on a mismatch, where the other accessors
  // return optionals.
  EXPECT_NE(m->array("a"), nullptr);
  EXPECT_EQ(m->array("o"), nullptr);
  EXPECT_NE(m->nestedObject("o"), nullptr);
  EXPECT_FALSE(m->string("absent"));
}
