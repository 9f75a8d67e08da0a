/*
 * Turns facts the caller has already gathered into a choice of protection, a policy, a refusal or
 * a reply body, keeping no state between calls. The protection picked from enrolment in turn
 * selects the policy and steers how an error code becomes a refusal. In the reply bodies, an
 * optional value that is missing leaves its key out.
 */
#include "portal/grant/device_grant_answers.hpp"

namespace qlm {

DeviceGrantProtection deviceGrantProtection(bool touchIDEnrolled) {
  return touchIDEnrolled ? DeviceGrantProtection::touchID : DeviceGrantProtection::password;
}

AuthenticationPolicy deviceGrantPolicy(DeviceGrantProtection protection) {
  // The biometrics policy accepts no account password, while the other one does.
  return protection == DeviceGrantProtection::touchID ? AuthenticationPolicy::deviceOwnerAuthenticationWithBiometrics
                                                      : AuthenticationPolicy::deviceOwnerAuthentication;
}

StaffDeviceKeyRefusal deviceGrantRefusal(LAErrorCode code, DeviceGrantProtection protection) {
  // Must run before the shared mapping, which knows nothing of the protection. Pass the protection
  // stored with the grant: recomputed after the last finger is removed, it would be password and
  // this branch would be missed.
  if (protection == DeviceGrantProtection::touchID && code == LAErrorCode::biometryNotEnrolled) {
    return StaffDeviceKeyRefusal::invalidated;
  }
  return staffDeviceKeyRefusal(code);
}

StaffDeviceKeyRefusal deviceGrantRefusal(const std::optional<AuthenticationError>& evaluationError,
                                         DeviceGrantProtection protection) {
  auto code = staffDeviceKeyLAErrorCode(evaluationError);
  // Without a code the protection plays no part.
  return code ? deviceGrantRefusal(*code, protection) : StaffDeviceKeyRefusal::unknown;
}

StaffDeviceKeyReplyBody deviceGrantAvailabilityAnswer(bool secureEnclave, bool canEvaluateOwnerPolicy,
                                                      bool touchIDEnrolled) {
  // With no enclave, touchID is false even when fingers are enrolled.
  if (!secureEnclave) return {{"available", false}, {"touchID", false}};
  return {{"available", canEvaluateOwnerPolicy || touchIDEnrolled}, {"touchID", touchIDEnrolled}};
}

StaffDeviceKeyReplyBody deviceGrantInfoAnswer(bool keyPresent, bool sealedPresent,
                                              const std::optional<DeviceGrantInfo>& info) {
  // One missing piece empties the whole reply, so a lookupHash is never reported for a grant
  // lacking its key or sealed data.
  if (!keyPresent || !sealedPresent || !info) return {};
  StaffDeviceKeyReplyBody body{{"lookupHash", info->lookupHash},
                               {"touchID", info->protection == DeviceGrantProtection::touchID}};
  if (info->grantId) body.emplace("grantId", *info->grantId);
  return body;
}

StaffDeviceKeyReplyBody deviceGrantMaterialAnswer(const DeviceGrantMaterial& material) {
  StaffDeviceKeyReplyBody body{{"lookupKey", material.lookupKey}, {"secret", material.secret}};
  if (material.label) body.emplace("label", *material.label);
  // Sits beside secret and does not replace it, so the page can receive both.
  if (material.pendingSecret) body.emplace("pendingSecret", *material.pendingSecret);
  return body;
}

StaffDeviceKeyReplyBody deviceGrantDeclinedAnswer(bool declined) { return {{"declined", declined}}; }

}  // namespace qlm
