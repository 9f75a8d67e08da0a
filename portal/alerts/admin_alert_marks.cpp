/*
 * Moves the kept marks between three forms: the stored plist record, the in-memory map and the
 * JSON reply. Reading passes each number through alertJSONInteger, so a stored mark obeys the same
 * rule as one sent by the page. Writing checks nothing, so the map must already hold marks above 0
 * for a record to read back unchanged.
 */
#include "portal/alerts/admin_alert_marks.hpp"

#include "portal/alerts/admin_alert_words.hpp"
#include "portal/core/page_message.hpp"

#include <string>

namespace qlm {

std::optional<std::int64_t> alertJSONInteger(const std::optional<PlistValue>& value) {
  if (!value) return std::nullopt;
  // Hand the number to the page-message rule so that the rule exists once.
  if (const auto* i = value->as<std::int64_t>()) return jsonInteger(boost::json::value(*i));
  if (const auto* d = value->as<double>()) return jsonInteger(boost::json::value(*d));
  return std::nullopt;
}

AdminAlertMarks readAdminAlertMarks(const std::optional<PlistValue>& stored) {
  AdminAlertMarks marks;
  // Null stands for both nothing stored and a value of another type; either gives an empty map.
  const auto* record = stored ? stored->as<PlistDictionary>() : nullptr;
  if (!record) return marks;
  for (auto kind : allAdminAlertKinds) {
    auto entry = record->find(std::string(toRawValue(kind)));
    if (entry == record->end()) continue;
    auto mark = alertJSONInteger(entry->second);
    if (mark && *mark > 0) marks[kind] = *mark;
  }
  return marks;
}

PlistDictionary adminAlertMarksRecord(const AdminAlertMarks& marks) {
  PlistDictionary record;
  for (const auto& [kind, mark] : marks) record.emplace(std::string(toRawValue(kind)), mark);
  return record;
}

boost::json::object adminAlertReply(std::int64_t rid, const AdminAlertMarks& marks) {
  boost::json::object record;
  // Walking the fixed kind list, not the map, sets the key order of the reply.
  for (auto kind : allAdminAlertKinds) {
    auto mark = marks.find(kind);
    if (mark != marks.end()) record[toRawValue(kind)] = mark->second;
  }
  boost::json::object reply;
  reply["v"] = adminAlertMessageVersion;
  reply["rid"] = rid;
  reply["marks"] = std::move(record);
  return reply;
}

}  // namespace qlm
