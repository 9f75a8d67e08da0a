/*
 * Turns a page message into a status or notify request, or into nothing at the first failed check.
 * The envelope (size, version, rid, type) is checked first, then the keys that the type demands,
 * then each note in turn. Notes are collected in a local list, so a bad later note discards the
 * good ones before it.
 */
#include "portal/alerts/admin_alert_message.hpp"

#include "portal/alerts/admin_alert_words.hpp"

#include <limits>

namespace qlm {
namespace {

// The clock comes from outside; keep the bound defined for any value.
std::int64_t latestMark(std::int64_t nowMs) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  // Comparing against max minus the allowance avoids the overflow that adding first would cause; a
  // clock within 24 hours of max gets max itself as bound.
  return nowMs > max - adminAlertMarkAheadMs ? max : nowMs + adminAlertMarkAheadMs;
}

std::optional<AdminAlertNote> readNote(const boost::json::value& element, std::int64_t nowMs) {
  const auto* note = element.if_object();
  // With the exact key set established here, at("kind") below cannot miss its key.
  if (!note || !hasExactKeys(*note, {"kind", "count", "mark"})) return std::nullopt;
  auto kindText = jsonString(note->at("kind"));
  auto kind = kindText ? adminAlertKindFromRawValue(*kindText) : std::nullopt;
  if (!kind) return std::nullopt;
  auto count = jsonInteger(note->if_contains("count"));
  if (!count || *count < 0 || *count > adminAlertMaxCount) return std::nullopt;
  auto mark = jsonInteger(note->if_contains("mark"));
  if (!mark || *mark < 1 || *mark > latestMark(nowMs)) return std::nullopt;
  return AdminAlertNote{*kind, *count, *mark};
}

std::optional<AdminAlertMessage> readNotify(const PageMessage& message, std::int64_t rid, std::int64_t nowMs) {
  if (!message.hasKeys({"v", "rid", "type", "alerts"})) return std::nullopt;
  const auto* list = message.array("alerts");
  if (!list || list->empty() || list->size() > adminAlertMaxNotes) return std::nullopt;
  std::vector<AdminAlertNote> notes;
  for (const auto& element : *list) {
    auto note = readNote(element, nowMs);
    if (!note) return std::nullopt;
    // The scan covers all earlier notes, at most four, so a plain loop is enough.
    for (const auto& earlier : notes) {
      if (earlier.kind == note->kind) return std::nullopt;
    }
    notes.push_back(*note);
  }
  return AdminAlertMessage::notify(rid, std::move(notes));
}

}  // namespace

std::int64_t AdminAlertMessage::rid() const {
  return std::visit([](const auto& m) { return m.rid; }, value);
}

std::optional<AdminAlertMessage> parseAdminAlertMessage(const ScriptBody& body, std::int64_t nowMs) {
  auto message = PageMessage::read(body, adminAlertMessageMaxBytes);
  // An empty optional compares unequal to the version, so a missing or non-integer "v" is refused
  // here too.
  if (!message || message->integer("v") != adminAlertMessageVersion) return std::nullopt;
  auto rid = message->integer("rid");
  if (!rid || *rid < 0) return std::nullopt;
  auto type = message->string("type");
  if (!type) return std::nullopt;
  if (*type == "status") {
    if (!message->hasKeys({"v", "rid", "type"})) return std::nullopt;
    return AdminAlertMessage::status(*rid);
  }
  if (*type == "notify") return readNotify(*message, *rid, nowMs);
  return std::nullopt;
}

}  // namespace qlm
