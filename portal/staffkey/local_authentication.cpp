/*
 * Turns what macOS reports about biometrics and the staff device key into the app's own refusals,
 * unavailable reasons and availability answer. The functions keep no state and make no system
 * calls: callers pass in the evaluation result, the error and the enrolment states. An error first
 * goes through a domain check that yields a code, and the code then picks a refusal or a reason.
 * Availability and reason are worked out separately, so one answer can carry both.
 */
#include "portal/staffkey/local_authentication.hpp"

#include "portal/core/raw_value.hpp"

namespace qlm {

std::string_view toRawValue(StaffDeviceKeyUnavailableReason reason) {
  switch (reason) {
    case StaffDeviceKeyUnavailableReason::notEnrolled: return "notEnrolled";
    case StaffDeviceKeyUnavailableReason::unavailable: return "unavailable";
    case StaffDeviceKeyUnavailableReason::lockout: return "lockout";
  }
  return "unavailable";
}

std::optional<StaffDeviceKeyUnavailableReason> staffDeviceKeyUnavailableReasonFromRawValue(std::string_view text) {
  return caseWithRawValue({StaffDeviceKeyUnavailableReason::notEnrolled, StaffDeviceKeyUnavailableReason::unavailable,
                           StaffDeviceKeyUnavailableReason::lockout},
                          text);
}

StaffDeviceKeyRefusal staffDeviceKeyRefusal(LAErrorCode code) {
  switch (code) {
    case LAErrorCode::authenticationFailed:
    case LAErrorCode::userCancel:
    case LAErrorCode::userFallback:
    case LAErrorCode::systemCancel:
    case LAErrorCode::appCancel: return StaffDeviceKeyRefusal::canceled;
    case LAErrorCode::passcodeNotSet:
    case LAErrorCode::biometryNotAvailable:
    case LAErrorCode::biometryNotEnrolled:
    case LAErrorCode::biometryLockout: return StaffDeviceKeyRefusal::unavailable;
  }
  // Codes are cast from whatever number the platform gave, so values without a case can arrive
  // here.
  return StaffDeviceKeyRefusal::unknown;
}

std::optional<LAErrorCode> staffDeviceKeyLAErrorCode(const std::optional<AuthenticationError>& error) {
  // Code numbers mean something only within their domain: -2 from another domain must not read as
  // userCancel.
  if (!error || error->domain != laErrorDomain) return std::nullopt;
  return static_cast<LAErrorCode>(error->code);
}

StaffDeviceKeyRefusal staffDeviceKeyRefusal(const std::optional<AuthenticationError>& evaluationError) {
  auto code = staffDeviceKeyLAErrorCode(evaluationError);
  return code ? staffDeviceKeyRefusal(*code) : StaffDeviceKeyRefusal::unknown;
}

bool staffDeviceKeyBiometryEnrolled(bool canEvaluate, std::optional<LAErrorCode> error) {
  // An empty error compares unequal to the lockout code, so no evaluation and no error gives
  // false.
  return canEvaluate || error == LAErrorCode::biometryLockout;
}

std::optional<StaffDeviceKeyUnavailableReason> staffDeviceKeyUnavailableReason(bool secureEnclave, bool canEvaluate,
                                                                               std::optional<LAErrorCode> error) {
  // Checked first: without a Secure Enclave the biometric state no longer matters.
  if (!secureEnclave) return StaffDeviceKeyUnavailableReason::unavailable;
  if (canEvaluate || !error) return std::nullopt;
  switch (*error) {
    case LAErrorCode::biometryLockout: return StaffDeviceKeyUnavailableReason::lockout;
    case LAErrorCode::biometryNotEnrolled: return StaffDeviceKeyUnavailableReason::notEnrolled;
    case LAErrorCode::biometryNotAvailable: return StaffDeviceKeyUnavailableReason::unavailable;
    // With passcodeNotSet, for example, the answer is available false and carries no reason.
    default: return std::nullopt;
  }
}

StaffDeviceKeyReplyBody staffDeviceKeyAvailabilityAnswer(bool available,
                                                         std::optional<StaffDeviceKeyUnavailableReason> reason) {
  StaffDeviceKeyReplyBody body{{"available", available}};
  if (reason) body.emplace("reason", std::string(toRawValue(*reason)));
  return body;
}

StaffDeviceKeyReplyBody staffDeviceKeyAvailability(bool secureEnclave, bool canEvaluate,
                                                   std::optional<LAErrorCode> error) {
  // During a lockout on a Mac with a Secure Enclave, fingers count as enrolled, so the answer is
  // available true together with the reason lockout. With biometryNotEnrolled it is available
  // false with notEnrolled.
  bool available = secureEnclave && staffDeviceKeyBiometryEnrolled(canEvaluate, error);
  return staffDeviceKeyAvailabilityAnswer(available,
                                          staffDeviceKeyUnavailableReason(secureEnclave, canEvaluate, error));
}

StaffDeviceKeyRefusal staffDeviceKeySignFailure(bool keyFound,
                                                const std::optional<std::vector<std::uint8_t>>& stateAtCreation,
                                                const std::optional<std::vector<std::uint8_t>>& stateNow) {
  // A missing state can't show that the enrolment is unchanged, so it counts as changed. Only two
  // equal states leave the failure unexplained, as unknown.
  if (!keyFound || !stateAtCreation || !stateNow) return StaffDeviceKeyRefusal::invalidated;
  return *stateAtCreation == *stateNow ? StaffDeviceKeyRefusal::unknown : StaffDeviceKeyRefusal::invalidated;
}

}  // namespace qlm
