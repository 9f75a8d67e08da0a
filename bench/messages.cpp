/*
 * Builds page messages stretched to the limits their readers set, and pairs each with a check that
 * runs the matching strict parser. The JSON is put together by hand from the limit constants in
 * the portal headers, so the texts follow when a limit changes. Builders and parsers share one
 * fixed time, which keeps the result independent of the day it runs. messageKinds assembles the
 * table on first use and hands out the same one afterwards.
 */
#include "bench/messages.hpp"

#include "portal/alerts/admin_alert_message.hpp"
#include "portal/bridge/dock_badge.hpp"
#include "portal/doxy/doxy_pane_message.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_message.hpp"
#include "portal/reminders/reminder_constants.hpp"
#include "portal/reminders/reminder_message.hpp"
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"

namespace qlm::bench {
namespace {

// The builders place their times relative to this value and the parsers receive it as the current
// time, so both must keep using the same constant.
constexpr std::int64_t now = 1'700'000'000'000;
constexpr std::string_view doxyDomain = "doxy.example.org";

// Fills the list to reminderScheduleMax with distinct ids of equal length, an r and fifteen
// digits. The first reminder is due an hour after now, at 1700003600000, and each later one a
// minute after the one before, so the second is at 1700003660000.
std::string largestReminderSchedule() {
  std::string list;
  for (std::size_t i = 0; i < reminderScheduleMax; ++i) {
    std::string id(1, 'r');
    id += std::to_string(100000000000000 + i);
    if (i) list += ",";
    list += R"({"id":")" + id + R"(","at":)" + std::to_string(now + 3'600'000 + static_cast<std::int64_t>(i) * 60'000) +
            R"(,"kind":"journal"})";
  }
  // The rid is 2^53 - 1, the largest integer up to which a JavaScript number is exact.
  return R"({"v":1,"rid":9007199254740991,"type":"schedule","reminders":[)" + list + "]}";
}

std::string largestAdminAlertNotify() {
  std::string list;
  const char* kinds[] = {"crisis", "safety", "messages", "signoffs", "refills"};
  for (const char* kind : kinds) {
    if (list.size()) list += ",";
    list += std::string(R"({"kind":")") + kind + R"(","count":999,"mark":)" + std::to_string(now) + "}";
  }
  return R"({"v":1,"rid":9007199254740991,"type":"notify","alerts":[)" + list + "]}";
}

// Starts with the sign-in domain and a newline, then pads with c up to the byte limit. The limit
// counts raw bytes; Base64 turns every 3 of them into 4 characters, so the text in the message is
// about a third longer.
std::string largestStaffKeySign() {
  std::string signable = std::string(staffDeviceKeySignInDomain) + "\n";
  signable.resize(staffDeviceKeyDataMaxBytes, 'c');
  std::vector<std::uint8_t> bytes(signable.begin(), signable.end());
  return R"({"v":1,"method":"sign","keyAlias":"qlm-staff-key-0123456789abcdef0123456789abcdef","data":")" +
         base64Encode(bytes) + R"(","reason":")" + std::string(staffDeviceKeyReasonMaxCharacters, 'r') + R"("})";
}

std::string largestDeviceGrantWrite() {
  auto token = [](std::string_view prefix, char c) { return std::string(prefix) + std::string(43, c); };
  return R"({"v":1,"method":"write","lookupKey":")" + token(deviceGrantLookupPrefix, 'L') + R"(","secret":")" +
         token(deviceGrantSecretPrefix, 'S') + R"(","lookupHash":")" + std::string(64, 'a') + R"(","grantId":")" +
         std::string(64, 'g') + R"(","label":")" + std::string(64, 'l') + R"(","pendingSecret":")" +
         token(deviceGrantSecretPrefix, 'P') + R"("})";
}

// The room address at its longest, grown in the path or in the query.
std::string largestDoxyShow(char grownPart) {
  std::string url = "https://clinic." + std::string(doxyDomain) + (grownPart == '?' ? "/room?q=" : "/room/");
  // Pads the last part with a until the whole address, scheme and host included, has exactly the
  // permitted length.
  url.resize(doxyPaneUrlMaxBytes, 'a');
  return R"({"v":1,"op":"show","url":")" + url + R"(","x":1234.5,"y":-20.25,"width":1280.75,"height":720.5})";
}

}  // namespace

// The table is a function-local static, so pointers to its entries stay valid until the program
// ends. The parser benchmark registers such pointers and uses them long after its registration
// loop.
const std::vector<MessageKind>& messageKinds() {
  static const std::vector<MessageKind> kinds = {
      {"dockBadge", R"({"v":1,"count":1000000})",
       [](const ScriptBody& body) { return parseDockBadgeMessage(body).has_value(); }},
      {"reminders", largestReminderSchedule(),
       [](const ScriptBody& body) { return parseReminderMessage(body, now).has_value(); }},
      {"adminAlerts", largestAdminAlertNotify(),
       [](const ScriptBody& body) { return parseAdminAlertMessage(body, now).has_value(); }},
      {"staffDeviceKey", largestStaffKeySign(),
       [](const ScriptBody& body) { return parseStaffDeviceKeyMessage(body).has_value(); }},
      {"deviceGrant", largestDeviceGrantWrite(),
       [](const ScriptBody& body) { return parseDeviceGrantMessage(body).has_value(); }},
      {"doxyPane/longPath", largestDoxyShow('/'),
       [](const ScriptBody& body) { return parseDoxyPaneMessage(body, doxyDomain).has_value(); }},
      {"doxyPane/longQuery", largestDoxyShow('?'),
       [](const ScriptBody& body) { return parseDoxyPaneMessage(body, doxyDomain).has_value(); }},
  };
  return kinds;
}

}  // namespace qlm::bench
