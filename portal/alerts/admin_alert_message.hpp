#pragma once
// The console page's requests on the admin alerts channel and their strict
// parser: any failing check refuses the whole message.
#include "portal/core/admin_alert_kind.hpp"
#include "portal/core/page_message.hpp"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace qlm {

struct AdminAlertNote {
  AdminAlertKind kind = AdminAlertKind::crisis;
  std::int64_t count = 0;  // 0 to 999 after parsing
  std::int64_t mark = 1;   // at least 1, on the page's millisecond clock

  bool operator==(const AdminAlertNote&) const = default;
};

struct AdminAlertMessage {
  struct Status {
    std::int64_t rid;
    bool operator==(const Status&) const = default;
  };
  struct Notify {
    std::int64_t rid;
    std::vector<AdminAlertNote> alerts;  // 1 to 5, no kind twice, in the page's order
    bool operator==(const Notify&) const = default;
  };

  std::variant<Status, Notify> value;

  static AdminAlertMessage status(std::int64_t rid) { return {Status{rid}}; }
  static AdminAlertMessage notify(std::int64_t rid, std::vector<AdminAlertNote> alerts) {
    return {Notify{rid, std::move(alerts)}};
  }

  std::int64_t rid() const;
  bool operator==(const AdminAlertMessage&) const = default;
};

std::optional<AdminAlertMessage> parseAdminAlertMessage(const ScriptBody& body, std::int64_t nowMs);

}  // namespace qlm
