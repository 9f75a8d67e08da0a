#include "portal/alerts/admin_alert_notification.hpp"

#include "portal/alerts/admin_alert_words.hpp"

namespace qlm {

std::string adminAlertIdentifier(const AdminAlertNote& note) {
  // The count is left out, so notes of one kind and mark share an identifier even if their counts
  // differ.
  return std::string(adminAlertIdentifierPrefix) + std::string(toRawValue(note.kind)) + "-" + std::to_string(note.mark);
}

AdminAlertNotification adminAlertNotification(const AdminAlertNote& note) {
  AdminAlertNotification n;
  n.identifier = adminAlertIdentifier(note);
  n.title = adminAlertTitle(note.kind, note.count);
  n.body = std::string(adminAlertWords(note.kind).place);
  n.sound = adminAlertSounds(note.kind);
  n.userInfoKey = std::string(adminAlertUserInfoKindKey);
  n.userInfoValue = std::string(toRawValue(note.kind));
  n.threadIdentifier = std::string(adminAlertThreadIdentifier);
  n.replaceKey = std::string(adminAlertIdentifierPrefix) + std::string(toRawValue(note.kind));
  return n;
}

std::optional<AdminAlertKind> adminAlertKind(std::string_view identifier,
                                             std::optional<std::string_view> userInfoKind) {
  if (!identifier.starts_with(adminAlertIdentifierPrefix) || !userInfoKind) return std::nullopt;
  return adminAlertKindFromRawValue(*userInfoKind);
}

std::string adminAlertNotShownLine(std::string_view errorDomain, std::int64_t errorCode) {
  return "[qlm] notification not shown (" + std::string(errorDomain) + " " + std::to_string(errorCode) + ")\n";
}

}  // namespace qlm
