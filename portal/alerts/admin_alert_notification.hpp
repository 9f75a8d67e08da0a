#pragma once
// The notification shown for one queue report, and reading a clicked
// notification back into its queue.
#include "portal/alerts/admin_alert_message.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

struct AdminAlertNotification {
  std::string identifier;  // "qlm-alert-" + kind + "-" + mark
  std::string title;
  std::string body;              // the kind's place text
  bool sound = false;            // the default sound for the urgent queues, else none
  std::string userInfoKey;       // "alertKind"
  std::string userInfoValue;     // the kind's raw value
  std::string threadIdentifier;  // "org.quellmoor.admin.alerts"; no trigger: shown at once
  // One shown notification per queue: a newer one replaces it with the newest count.
  std::string replaceKey;  // "qlm-alert-" + kind

  bool operator==(const AdminAlertNotification&) const = default;
};

std::string adminAlertIdentifier(const AdminAlertNote& note);
AdminAlertNotification adminAlertNotification(const AdminAlertNote& note);

// The kind of a clicked notification when it is an alert: the identifier has
// our prefix and the "alertKind" user-info value (nothing when absent or not
// a string) names a kind. The kind
// written in the identifier itself is not trusted.
std::optional<AdminAlertKind> adminAlertKind(std::string_view identifier, std::optional<std::string_view> userInfoKind);

// "[qlm] notification not shown (<domain> <code>)" and a line feed.
std::string adminAlertNotShownLine(std::string_view errorDomain, std::int64_t errorCode);

}  // namespace qlm
