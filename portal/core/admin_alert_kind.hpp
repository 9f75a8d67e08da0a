#pragma once
// The five staff queues of the admin console. Shared by the settings record
// (one switch per kind) and the admin alerts themselves.
#include <array>
#include <optional>
#include <string_view>

namespace qlm {

enum class AdminAlertKind { crisis, safety, messages, signoffs, refills };

// Declaration order: every loop over kinds runs in this order.
inline constexpr std::array<AdminAlertKind, 5> allAdminAlertKinds{AdminAlertKind::crisis, AdminAlertKind::safety,
                                                                  AdminAlertKind::messages, AdminAlertKind::signoffs,
                                                                  AdminAlertKind::refills};

std::string_view toRawValue(AdminAlertKind kind);
// Exact, case-sensitive match of a raw value.
std::optional<AdminAlertKind> adminAlertKindFromRawValue(std::string_view text);

}  // namespace qlm
