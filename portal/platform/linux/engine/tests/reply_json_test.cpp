#include "portal/platform/linux/engine/reply_json.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qlm::gtk {
namespace {

TEST(ReplyJson, KeepsEveryKindAPageCanReadAndNullsWhatJsonCannotHold) {
  PlistDictionary nested{{"inner", PlistValue(true)}};
  PlistDictionary result{
      {"text", PlistValue("a\"b\\c\xE2\x80\xA8")},
      {"flag", PlistValue(false)},
      {"big", PlistValue(std::int64_t{9007199254740991})},
      {"real", PlistValue(1.5)},
      {"infinite", PlistValue(std::numeric_limits<double>::infinity())},
      {"list", PlistValue(PlistArray{PlistValue(1), PlistValue("x")})},
      {"nested", PlistValue(nested)},
      {"data", PlistValue(PlistData{1, 2, 3})},
  };
  const boost::json::value parsed = boost::json::parse(replyJson(result));
  const auto& object = parsed.as_object();
  EXPECT_EQ(object.at("text").as_string(), "a\"b\\c\xE2\x80\xA8");
  EXPECT_FALSE(object.at("flag").as_bool());
  EXPECT_EQ(object.at("big").as_int64(), 9007199254740991);
  EXPECT_DOUBLE_EQ(object.at("real").as_double(), 1.5);
  EXPECT_TRUE(object.at("infinite").is_null());
  EXPECT_EQ(object.at("list").as_array().size(), 2u);
  EXPECT_TRUE(object.at("nested").as_object().at("inner").as_bool());
  EXPECT_TRUE(object.at("data").is_null());
}

TEST(ReplyJson, AnEmptyResultIsAnEmptyObject) { EXPECT_EQ(replyJson({}), "{}"); }

}  // namespace
}  // namespace qlm::gtk
