#pragma once
// The stay-signed-in grant kept on this device: a key-agreement key in the
// security hardware, the grant sealed to it, and the items beside it in the
// keychain. Everything runs on the grant handler's work queue, except
// forgetting, which the settings window runs on a queue of its own.
#include "portal/grant/device_grant_message.hpp"
#include "portal/staffkey/staff_device_key_operations.hpp"

#include <memory>
#include <optional>
#include <string>

namespace qlm {

// Keeps the key when the lookup hash is the stored one; makes a new one otherwise.
// Asks the user nothing.
StaffDeviceKeyAnswer deviceGrantWrite(KeyServices services, const DeviceGrantMaterial& material,
                                      const std::string& lookupHash, const std::optional<std::string>& grantId);
// Prompts, then opens: {"lookupKey", "secret", "label"?, "pendingSecret"?}. The
// prompt's answer is moved to `on` before the key is used; `done` is called there.
void deviceGrantRead(KeyServices services, const std::shared_ptr<SerialWorkQueue>& on, Once<StaffDeviceKeyAnswer> done);
// Removes "key", "public", "sealed" and "info", always all four; true when every one went.
// "declined" stays.
bool deviceGrantRemoveAll(KeychainItems& keychain);
void deviceGrantForgetLocally(KeychainItems& keychain);
bool deviceGrantTouchIDEnrolled(PolicyEvaluator& evaluator);

// The handler's other requests; none of them prompts.
StaffDeviceKeyAnswer deviceGrantIsAvailable(KeyServices services);
StaffDeviceKeyAnswer deviceGrantStoredInfo(KeyServices services);
StaffDeviceKeyAnswer deviceGrantClear(KeyServices services);
StaffDeviceKeyAnswer deviceGrantOfferDeclined(KeyServices services);
StaffDeviceKeyAnswer deviceGrantDeclineOffer(KeyServices services);

}  // namespace qlm
