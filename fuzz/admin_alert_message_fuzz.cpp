// Any text on the admin alerts channel: the parser never crashes, and an
// accepted notify holds 1 to 5 notes of distinct kinds within their limits.
#include "portal/alerts/admin_alert_decision.hpp"
#include "portal/alerts/admin_alert_message.hpp"
#include "portal/alerts/admin_alert_notification.hpp"
#include "portal/alerts/admin_alert_words.hpp"

#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Takes the clock's eight bytes off the front by moving data and size, so it must run before
  // text is built. Input shorter than eight bytes keeps all its bytes and gets a fixed clock.
  const std::int64_t now = fuzzing::clockFrom(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  auto message = qlm::parseAdminAlertMessage(qlm::ScriptBody::ofText(text), now);
  if (!message) return 0;
  if (text.size() > qlm::adminAlertMessageMaxBytes || message->rid() < 0) std::abort();
  const auto* notify = std::get_if<qlm::AdminAlertMessage::Notify>(&message->value);
  if (!notify) return 0;
  if (notify->alerts.empty() || notify->alerts.size() > qlm::adminAlertMaxNotes) std::abort();
  std::set<qlm::AdminAlertKind> kinds;
  for (const auto& note : notify->alerts) {
    // insert reports false in second when the kind is already in the set, so a repeated kind
    // within one notify aborts.
    if (!kinds.insert(note.kind).second) std::abort();
    if (note.count < 0 || note.count > qlm::adminAlertMaxCount || note.mark < 1) std::abort();
    if (note.mark - now > qlm::adminAlertMarkAheadMs) std::abort();
    auto shown = qlm::adminAlertNotification(note);
    // The identifier and user info value of the built notification must be enough to find the
    // note's kind again.
    if (qlm::adminAlertKind(shown.identifier, shown.userInfoValue) != note.kind) std::abort();
    // A kept mark one below the note's makes the note just new enough, and both switches are on.
    // The decision must then accept it and post only for a count above zero: count 0 is accepted
    // silently, count 1 is posted.
    auto decision = qlm::adminAlertDecision(note, note.mark - 1, true, true);
    if (!decision.accepted || decision.post != (note.count > 0)) std::abort();
  }
  return 0;
}
