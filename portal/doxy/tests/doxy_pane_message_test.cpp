/*
 * Checks the pane's message channel from the script body to the reply. Most cases send JSON text
 * through parseDoxyPaneMessage and look at whether a message comes out and which alternative it
 * holds; the rest call the number check and the reply builder directly. The tables pin a strict
 * format: exact keys, exact types and inclusive limits, with one wrong field refusing the whole
 * message.
 */
#include "portal/core/tests/padded_message.hpp"
#include "portal/doxy/doxy_pane_message.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace qlm;

namespace {
constexpr std::string_view doxy = "doxy.example";

// Goes through ScriptBody::ofText as a string body would; the one case of a body that is not text
// calls the parser itself.
std::optional<DoxyPaneMessage> parse(const std::string& text) {
  return parseDoxyPaneMessage(ScriptBody::ofText(text), doxy);
}

// Pastes its arguments into the JSON as they are. The numbers are strings so that a row can put
// any JSON there, such as true, null or a quoted "10", and the url may carry its own escapes.
std::string show(const std::string& url, const std::string& x = "10", const std::string& width = "300") {
  return R"({"v":1,"op":"show","url":")" + url + R"(","x":)" + x + R"(,"y":20,"width":)" + width + R"(,"height":200})";
}

const std::string room = "https://clinic.doxy.example/room";
}  // namespace

// The fractional x and the negative y must arrive unrounded and unclipped: parsing only checks
// ranges, and fitting the box to the window comes later.
TEST(DoxyPaneMessage, ShowCarriesTheRoomAndTheBoxUnchanged) {
  auto message = parse(
      R"({"v":1,"op":"show","url":"https://clinic.doxy.example/r?a=1#b","x":10.5,"y":-20,"width":300,"height":200})");
  ASSERT_TRUE(message);
  // Points into the optional's own storage, so it is valid only while message lives.
  const auto* showing = std::get_if<DoxyPaneShow>(&*message);
  ASSERT_TRUE(showing);
  EXPECT_EQ(showing->url.absoluteString(), "https://clinic.doxy.example/r?a=1#b");
  EXPECT_EQ(showing->rect, (DoxyPaneRect{10.5, -20, 300, 200}));
}

// Each row differs from a good message in about one respect, so a failure names the rule that
// moved. Positions may be negative down to -100000, while sizes must be above 0; both end at
// 100000 inclusive.
TEST(DoxyPaneMessage, ShowIsRefusedUnlessEveryFieldHolds) {
  struct Row {
    std::string text;
    bool parses;
    const char* why;
  };
  // The overlong port is 2^32 + 443, so a reader that wrapped at 32 bits would see 443 and take
  // the address for a room. 1e400 is valid JSON but too large for a double.
  const Row rows[] = {
      {show(room), true, "a room"},
      {show("https://doxy.example/"), true, "the domain itself"},
      {show("https://clinic.doxy.example:443/room"), true, "explicit port 443"},
      {show("https://clinic.doxy.example:8443/room"), false, "explicit other port"},
      {show("https://clinic.doxy.example:4294967739/room"), false, "a port too long to read is not the default"},
      {show("http://clinic.doxy.example/room"), false, "plain http"},
      {show("https://evildoxy.example/room"), false, "look-alike domain"},
      {show("https://portal.example.org/"), false, "not a room"},
      {show("/room"), false, "relative address"},
      {show("https://clinic.doxy.example/r\xc3\xa9"), false, "raw non-ASCII is not a URL"},
      {show("https://clinic.doxy.example/r%C3%A9"), true, "percent-encoded is"},
      {show("https://clinic.doxy.example/ room"), false, "a space does not parse"},
      {show(room, "-200"), true, "negative x is clipped later"},
      {show(room, "100000"), true, "exactly the largest coordinate"},
      {show(room, "-100000"), true, "exactly the largest negative coordinate"},
      {show(room, "100000.001"), false, "just over the largest coordinate"},
      {show(room, "100001"), false, "one past the largest coordinate"},
      {show(room, "1e400"), false, "infinite"},
      {show(room, "\"10\""), false, "x as a string"},
      {show(room, "true"), false, "x as a boolean"},
      {show(room, "null"), false, "x as null"},
      {show(room, "10", "0"), false, "width 0"},
      {show(room, "10", "-1"), false, "negative width"},
      {show(room, "10", "0.5"), true, "a fraction of a point is still positive"},
      {show(room, "10", "100000"), true, "the largest width"},
      {show(room, "10", "100001"), false, "one past the largest width"},
      {show(room, "10", "false"), false, "width as a boolean"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":2,"width":3,"height":0})", false, "height 0"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":2,"width":3})", false, "height missing"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":2,"width":3,"height":4,"z":1})", false, "an extra key"},
      {R"({"v":1,"op":"show","url":1,"x":1,"y":2,"width":3,"height":4})", false, "url as a number"},
      {R"({"v":1.0,"op":"show","url":")" + room + R"(","x":1,"y":2,"width":3,"height":4})", true, "v as 1.0"},
      {R"({"v":1,"op":"Show","url":")" + room + R"(","x":1,"y":2,"width":3,"height":4})", false, "op case matters"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":true,"width":3,"height":4})", false, "y as a boolean"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":2,"width":3,"height":"4"})", false,
       "height as a string"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":-100001,"width":3,"height":4})", false,
       "y past the negative limit"},
      {R"({"v":1,"op":"show","url":")" + room + R"(","x":1,"y":2,"width":3,"height":100000.5})", false,
       "height past the limit"},
  };
  // The message text is printed too, since several rows differ in a single character.
  for (const auto& row : rows) EXPECT_EQ(parse(row.text).has_value(), row.parses) << row.why << ": " << row.text;
}

// Unlike show, these ops carry no data, so a key beyond v and op is an error even when show would
// accept it.
TEST(DoxyPaneMessage, OtherOpsTakeOnlyVersionAndOp) {
  struct Row {
    const char* text;
    // Index of the expected alternative in the DoxyPaneMessage variant, or nullopt for a refusal.
    // Reordering the variant's alternatives changes these numbers.
    std::optional<std::size_t> kind;
    const char* why;
  };
  const Row rows[] = {
      {R"({"v":1,"op":"hide"})", 1, "hide"},
      {R"({"v":1,"op":"close"})", 2, "close"},
      {R"({"v":1.0,"op":"status"})", 3, "status with v 1.0"},
      {R"({"op":"status","v":1})", 3, "member order does not matter"},
      {R"({"v":1,"op":"hide","url":"https://clinic.doxy.example/"})", std::nullopt, "hide with an extra url"},
      {R"({"v":1,"op":"status","rid":"a"})", std::nullopt, "status with an extra key"},
      {R"({"v":1,"op":"HIDE"})", std::nullopt, "op case matters"},
      {R"({"v":1,"op":"open"})", std::nullopt, "unknown op"},
      {R"({"v":1,"op":1})", std::nullopt, "op as a number"},
      {R"({"v":1})", std::nullopt, "op missing"},
      {R"({"op":"hide"})", std::nullopt, "v missing"},
      {R"({"v":2,"op":"hide"})", std::nullopt, "version 2"},
      {R"({"v":true,"op":"hide"})", std::nullopt, "version as a boolean"},
      {R"({"v":"1","op":"hide"})", std::nullopt, "version as a string"},
      {R"(["hide"])", std::nullopt, "not an object"},
      {"", std::nullopt, "empty text"},
  };
  for (const auto& row : rows) {
    auto message = parse(row.text);
    // An assertion, not an expectation: a message that parsed against the table would otherwise
    // reach the next check, where row.kind is empty and must not be dereferenced.
    ASSERT_EQ(message.has_value(), row.kind.has_value()) << row.why;
    if (message) {
      EXPECT_EQ(message->index(), *row.kind) << row.why;
    }
  }
  EXPECT_FALSE(parseDoxyPaneMessage(ScriptBody::notText(), doxy)) << "an object, not its text";
}

// Both limits are inclusive and count bytes, but at different stages: the body as received, the
// url after JSON decoding.
TEST(DoxyPaneMessage, SizeLimitsCountBytes) {
  // The body: exactly 4096 bytes passes, one more is refused.
  const std::string hide = R"({"v":1,"op":"hide"})";
  const std::string fits = paddedTo(hide, doxyPaneMessageMaxBytes);
  // Pins the constant and the padding helper together; without it a changed limit would move both
  // checks along and still pass.
  ASSERT_EQ(fits.size(), 4096u);
  EXPECT_TRUE(parse(fits));
  EXPECT_FALSE(parse(paddedTo(hide, doxyPaneMessageMaxBytes + 1))) << "4097 bytes";

  // The url: its decoded value may be 2048 bytes, whatever its escaped text.
  const std::string base = "https://clinic.doxy.example/";
  // The base is 28 bytes, so 2020 letters fill the url to 2048. The whole message stays well under
  // 4096 bytes, which leaves the url limit as the only one that can refuse the longer one below.
  const std::string longest = base + std::string(doxyPaneUrlMaxBytes - base.size(), 'a');
  ASSERT_EQ(longest.size(), 2048u);
  EXPECT_TRUE(parse(show(longest)));
  EXPECT_FALSE(parse(show(longest + "a"))) << "2049 bytes";
  // Three escaped slashes add three backslashes: 2051 bytes in the text, 2048 once decoded. A
  // limit applied to the raw text would refuse it.
  std::string escaped = R"(https:\/\/clinic.doxy.example\/)" + std::string(doxyPaneUrlMaxBytes - base.size(), 'a');
  EXPECT_TRUE(parse(show(escaped))) << "escapes make the text longer, not the value";
}

// JSON integers, unsigned integers and doubles are separate kinds in boost::json, so the table
// covers each of them. The huge unsigned value is 2^64 - 1, which would turn into -1 and pass the
// limit if it were read as signed.
TEST(DoxyPaneNumber, AcceptsFiniteNumbersWithinTheLimit) {
  struct Row {
    boost::json::value value;
    std::optional<double> number;
    const char* why;
  };
  const Row rows[] = {
      {10.5, 10.5, "fraction stays"},
      {-200, -200.0, "negative"},
      {100000, 100000.0, "the limit"},
      {-100000.0, -100000.0, "the negative limit"},
      {100000.5, std::nullopt, "over the limit"},
      {std::uint64_t{18446744073709551615u}, std::nullopt, "huge unsigned"},
      {true, std::nullopt, "a boolean"},
      {"1", std::nullopt, "a string"},
      {nullptr, std::nullopt, "null"},
  };
  for (const auto& row : rows) EXPECT_EQ(doxyPaneNumber(&row.value), row.number) << row.why;
  // A null pointer stands for a key that is absent, so a lookup result can be passed on without a
  // check first.
  EXPECT_EQ(doxyPaneNumber(nullptr), std::nullopt) << "no value";
}

// The alive flag matters to status alone: the other replies are compared with the same dictionary
// whichever value is passed.
TEST(DoxyPaneReply, ShowHideCloseAreOkAndStatusTellsAlive) {
  const PlistDictionary ok{{"ok", PlistValue(true)}};
  EXPECT_EQ(doxyPaneReply(DoxyPaneHide{}, false), ok);
  EXPECT_EQ(doxyPaneReply(DoxyPaneClose{}, true), ok);
  EXPECT_EQ(doxyPaneReply(DoxyPaneShow{*Url::parse(room), {}}, false), ok);
  EXPECT_EQ(doxyPaneReply(DoxyPaneStatus{}, true), (PlistDictionary{{"alive", PlistValue(true)}}));
  EXPECT_EQ(doxyPaneReply(DoxyPaneStatus{}, false), (PlistDictionary{{"alive", PlistValue(false)}}));
}
