#pragma once
// How the owner checks' outcomes (portal/platform/authentication_error.hpp)
// become refusals and the availability answer of the staff device key.
#include "portal/platform/authentication_error.hpp"
#include "portal/staffkey/staff_device_key_answer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

enum class StaffDeviceKeyUnavailableReason { notEnrolled, unavailable, lockout };

std::string_view toRawValue(StaffDeviceKeyUnavailableReason reason);
std::optional<StaffDeviceKeyUnavailableReason> staffDeviceKeyUnavailableReasonFromRawValue(std::string_view text);

// Cancel-like codes → canceled; passcode and biometry codes → unavailable; others → unknown.
StaffDeviceKeyRefusal staffDeviceKeyRefusal(LAErrorCode code);
// The same for an error; unknown when it carries no authentication code.
StaffDeviceKeyRefusal staffDeviceKeyRefusal(const std::optional<AuthenticationError>& evaluationError);
// The authentication code of an error, when it is one.
std::optional<LAErrorCode> staffDeviceKeyLAErrorCode(const std::optional<AuthenticationError>& error);

// Fingers are enrolled when the policy can be evaluated, or when only a lockout stops it.
bool staffDeviceKeyBiometryEnrolled(bool canEvaluate, std::optional<LAErrorCode> error);
std::optional<StaffDeviceKeyUnavailableReason> staffDeviceKeyUnavailableReason(bool secureEnclave, bool canEvaluate,
                                                                               std::optional<LAErrorCode> error);
// {"available": Bool} plus "reason" when there is one.
StaffDeviceKeyReplyBody staffDeviceKeyAvailabilityAnswer(bool available,
                                                         std::optional<StaffDeviceKeyUnavailableReason> reason);

// The whole availability table: no Secure Enclave → {"available": false, "reason": "unavailable"}.
StaffDeviceKeyReplyBody staffDeviceKeyAvailability(bool secureEnclave, bool canEvaluate,
                                                   std::optional<LAErrorCode> error);

// After a passed prompt the key would not open or sign: a changed (or unknown)
// biometric enrolment means the key is gone for good.
StaffDeviceKeyRefusal staffDeviceKeySignFailure(bool keyFound,
                                                const std::optional<std::vector<std::uint8_t>>& stateAtCreation,
                                                const std::optional<std::vector<std::uint8_t>>& stateNow);

}  // namespace qlm
