/*
 * Feeds JSON texts to the parser against a fixed clock and checks which ones are accepted. The
 * small helpers paste raw fragments together, so a row can put a boolean, a quoted number or an
 * exponent where an integer belongs. The tests go from the envelope to the size limit, then to the
 * single notes, their order and the extremes of the clock.
 */
#include "portal/alerts/admin_alert_message.hpp"
#include "portal/alerts/admin_alert_words.hpp"
#include "portal/core/tests/padded_message.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace qlm;

namespace {

// A fixed clock makes the upper bound for marks exact to the millisecond.
constexpr std::int64_t now = 1'700'000'000'000;

// Goes through ScriptBody::ofText, so it serves only bodies that are text; the clock can be
// replaced for the overflow test.
std::optional<AdminAlertMessage> parse(const std::string& text, std::int64_t nowMs = now) {
  return parseAdminAlertMessage(ScriptBody::ofText(text), nowMs);
}

// The count and mark are JSON fragments pasted without quotes, while the kind is always quoted. So
// "true" becomes a boolean and "\"3\"" a string, but a kind that is not a string has to be written
// out by hand in the row.
std::string note(const std::string& kind, const std::string& count = "1", const std::string& mark = "5") {
  return R"({"kind":")" + kind + R"(","count":)" + count + R"(,"mark":)" + mark + "}";
}

// The notes are joined by commas by the caller; an empty string gives an empty alerts array. The
// rid is 7 in every text built here.
std::string notify(const std::string& notes) { return R"({"v":1,"rid":7,"type":"notify","alerts":[)" + notes + "]}"; }

}  // namespace

TEST(AdminAlertMessage, StatusAndEnvelope) {
  struct Row {
    std::string text;
    std::optional<AdminAlertMessage> result;
    const char* why;
  };
  // Numbers count by value, not spelling, so 1, 1.0 and 1e0 are all version 1, while true and "1"
  // are not. The rid may run from 0 to 2^53 - 1. Each type has its own exact key set, which is why
  // alerts is refused on a status even when empty and required on a notify.
  const Row rows[] = {
      {R"({"v":1,"rid":0,"type":"status"})", AdminAlertMessage::status(0), "status"},
      {R"({"v":1.0,"rid":3,"type":"status"})", AdminAlertMessage::status(3), "v written as 1.0"},
      {R"({"v":1,"rid":9007199254740991,"type":"status"})", AdminAlertMessage::status(9007199254740991), "rid 2^53-1"},
      {R"({"v":1,"rid":9007199254740992,"type":"status"})", std::nullopt, "rid 2^53"},
      {R"({"v":true,"rid":0,"type":"status"})", std::nullopt, "v as a boolean"},
      {R"({"v":"1","rid":0,"type":"status"})", std::nullopt, "v as a string"},
      {R"({"v":2,"rid":0,"type":"status"})", std::nullopt, "v 2"},
      {R"({"rid":0,"type":"status"})", std::nullopt, "v missing"},
      {R"({"v":null,"rid":0,"type":"status"})", std::nullopt, "v null"},
      {R"({"v":1e0,"rid":0,"type":"status"})", AdminAlertMessage::status(0), "v in exponent form"},
      {R"({"v":1,"rid":null,"type":"status"})", std::nullopt, "rid null"},
      {R"({"v":1,"rid":-1,"type":"status"})", std::nullopt, "rid negative"},
      {R"({"v":1,"rid":true,"type":"status"})", std::nullopt, "rid as a boolean"},
      {R"({"v":1,"rid":1.5,"type":"status"})", std::nullopt, "rid not whole"},
      {R"({"v":1,"type":"status"})", std::nullopt, "rid missing"},
      {R"({"v":1,"rid":0,"type":["status"]})", std::nullopt, "type not a string"},
      {R"({"v":1,"rid":0,"type":"STATUS"})", std::nullopt, "type in other letter case"},
      {R"({"v":1,"rid":0,"type":"clear"})", std::nullopt, "unknown type"},
      {R"({"v":1,"rid":0,"type":"status","x":1})", std::nullopt, "status with a fourth key"},
      {R"({"v":1,"rid":0,"type":"status","alerts":[]})", std::nullopt, "status with alerts"},
      {R"({"v":1,"rid":0,"type":"notify"})", std::nullopt, "notify without alerts"},
      {R"({"v":1,"rid":0,"type":"notify","alerts":{}})", std::nullopt, "alerts not an array"},
      {R"({"v":1,"rid":0,"type":"notify","alerts":null})", std::nullopt, "alerts null"},
      {R"({"v":1,"rid":0,"type":null})", std::nullopt, "type null"},
      {R"({"v":1,"rid":0,"type":"notify","alerts":[{"kind":"crisis","count":1,"mark":5}],"x":1})", std::nullopt,
       "notify with an extra key"},
      {R"({"v":1,"rid":7,"type":"notify","alerts":[{"kind":"refills","count":2,"mark":5}]})",
       AdminAlertMessage::notify(7, {{AdminAlertKind::refills, 2, 5}}), "the example text"},
  };
  for (const auto& row : rows) {
    // Compares the whole result, so an accepted row also proves the type, the rid and the notes.
    EXPECT_EQ(parse(row.text), row.result) << row.why;
  }
}

TEST(AdminAlertMessage, BodyMustBeBoundedJsonText) {
  const std::string status = R"({"v":1,"rid":0,"type":"status"})";
  struct Row {
    // Holds a ScriptBody instead of a string because a body that is not text cannot be made
    // through parse.
    ScriptBody body;
    bool parses;
    const char* why;
  };
  // The limit of 2048 bytes is inclusive: the same status text passes at 2048 and fails at 2049. A
  // notify at the limit shows that the size rule does not depend on the type. A valid status
  // wrapped in an array is still refused, since the top level has to be an object.
  const Row rows[] = {
      {ScriptBody::ofText(paddedTo(status, 2048)), true, "exactly 2048 bytes"},
      {ScriptBody::ofText(paddedTo(status, 2049)), false, "2049 bytes"},
      {ScriptBody::ofText(paddedTo(notify(note("crisis")), 2048)), true, "notify at exactly 2048 bytes"},
      {ScriptBody::ofText(""), false, "empty text"},
      {ScriptBody::notText(), false, "an object instead of JSON text"},
      {ScriptBody::ofText("[" + status + "]"), false, "array at the top"},
      {ScriptBody::ofText("1"), false, "number at the top"},
      {ScriptBody::ofText(R"({"v":1,"rid":0,"type":"status",})"), false, "trailing comma"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parseAdminAlertMessage(row.body, now).has_value(), row.parses) << row.why;
  }
}

TEST(AdminAlertMessage, NotesAreCheckedOneByOne) {
  // With the fixed clock the last accepted mark is 1700086400000, and the next millisecond is
  // refused.
  const std::string ahead = std::to_string(now + 86400000);
  const std::string pastAhead = std::to_string(now + 86400001);
  struct Row {
    std::string notes;
    bool parses;
    const char* why;
  };
  // The six-note row must repeat a kind, as there are only five, but the size check refuses it
  // before any note is read. Crisis twice with another count and mark shows that the kind alone
  // makes a duplicate, and refills, crisis, refills shows that more than the previous note is
  // compared. The final row has a good note first, which does not save the message.
  const Row rows[] = {
      {"", false, "no notes"},
      {note("crisis"), true, "one note"},
      {note("crisis") + "," + note("safety") + "," + note("messages") + "," + note("signoffs") + "," + note("refills"),
       true, "five distinct kinds"},
      {note("crisis") + "," + note("safety") + "," + note("messages") + "," + note("signoffs") + "," + note("refills") +
           "," + note("crisis"),
       false, "six notes"},
      {note("crisis") + "," + note("crisis", "2", "6"), false, "same kind twice"},
      {note("refills") + "," + note("crisis") + "," + note("refills"), false, "same kind again later"},
      {note("Crisis"), false, "kind in other letter case"},
      {note("crises"), false, "unknown kind"},
      {R"({"kind":1,"count":1,"mark":5})", false, "kind not a string"},
      {R"({"kind":null,"count":1,"mark":5})", false, "kind null"},
      {note("crisis", "0"), true, "count 0"},
      {note("crisis", "999"), true, "count 999"},
      {note("crisis", "999.0"), true, "count 999.0"},
      {note("crisis", "1000"), false, "count 1000"},
      {note("crisis", "-1"), false, "count -1"},
      {note("crisis", "1.5"), false, "count not whole"},
      {note("crisis", "true"), false, "count as a boolean"},
      {note("crisis", "\"3\""), false, "count as a string"},
      {note("crisis", "null"), false, "count null"},
      {note("crisis", "1", "1"), true, "mark 1"},
      {note("crisis", "1", "0"), false, "mark 0"},
      {note("crisis", "1", "-5"), false, "mark negative"},
      {note("crisis", "1", "false"), false, "mark as a boolean"},
      {note("crisis", "1", "null"), false, "mark null"},
      {note("crisis", "1", "\"5\""), false, "mark as a string"},
      {note("crisis", "1", "5.5"), false, "mark not whole"},
      {note("crisis", "1", "5e0"), true, "mark in exponent form"},
      {note("crisis", "1", ahead), true, "mark exactly 24 hours ahead"},
      {note("crisis", "1", pastAhead), false, "mark one millisecond more"},
      {R"({"kind":"crisis","count":1})", false, "mark missing"},
      {R"({"kind":"crisis","mark":5})", false, "count missing"},
      {R"({"kind":"crisis","count":1,"mark":5,"title":"x"})", false, "extra key in a note"},
      {R"("crisis")", false, "note not an object"},
      {note("crisis") + ",[]", false, "a later note fails"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse(notify(row.notes)).has_value(), row.parses) << row.why;
  }
}

TEST(AdminAlertMessage, NotesKeepThePagesOrder) {
  // Refills stands before crisis, the reverse of the order in the reply, so sorting the notes by
  // kind would be noticed. The note with count 0 has to stay in the list.
  auto parsed = parse(notify(note("refills", "2", "40") + "," + note("crisis", "0", "12")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, AdminAlertMessage::notify(7, {{AdminAlertKind::refills, 2, 40}, {AdminAlertKind::crisis, 0, 12}}));
  EXPECT_EQ(parsed->rid(), 7);
}

// Tries both ends of the 64-bit clock, where adding 24 hours without care would overflow at the
// upper end.
TEST(AdminAlertMessage, LateClockDoesNotOverflowTheMarkBound) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  EXPECT_TRUE(parse(notify(note("crisis", "1", "9007199254740991")), max));
  // The bound equals max here, so this refusal comes from the integer rule and not from the clock.
  EXPECT_FALSE(parse(notify(note("crisis", "1", "9007199254740992")), max)) << "2^53 is no integer";
  // Adding 24 hours to the smallest clock value still gives a negative bound, so even the lowest
  // valid mark, 1, lies too far ahead.
  EXPECT_FALSE(parse(notify(note("crisis", "1", "1")), std::numeric_limits<std::int64_t>::min()));
}
