/*
 * Maps each alert kind to its raw text and finds the kind again by searching the list of all kinds
 * for that text.
 */
#include "portal/core/admin_alert_kind.hpp"

#include "portal/core/raw_value.hpp"

namespace qlm {

std::string_view toRawValue(AdminAlertKind kind) {
  switch (kind) {
    case AdminAlertKind::crisis: return "crisis";
    case AdminAlertKind::safety: return "safety";
    case AdminAlertKind::messages: return "messages";
    case AdminAlertKind::signoffs: return "signoffs";
    case AdminAlertKind::refills: return "refills";
  }
  // Reached only by a value outside the five enumerators, for instance one cast from a number.
  return "crisis";
}

std::optional<AdminAlertKind> adminAlertKindFromRawValue(std::string_view text) {
  return caseWithRawValue(allAdminAlertKinds, text);
}

}  // namespace qlm
