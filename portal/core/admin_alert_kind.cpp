#include "portal/core/admin_alert_kind.hpp"

namespace qlm {

std::string_view toRawValue(AdminAlertKind kind) {
  switch (kind) {
    case AdminAlertKind::crisis: return "crisis";
    case AdminAlertKind::safety: return "safety";
    case AdminAlertKind::messages: return "messages";
    case AdminAlertKind::signoffs: return "signoffs";
    case AdminAlertKind::refills: return "refills";
  }
  return "crisis";
}

std::optional<AdminAlertKind> adminAlertKindFromRawValue(std::string_view text) {
  for (auto kind : allAdminAlertKinds) {
    if (toRawValue(kind) == text) return kind;
  }
  return std::nullopt;
}

}  // namespace qlm
