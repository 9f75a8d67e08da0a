#pragma once
// The staff key's requests carried out on the device: the key made in the
// security hardware, what must survive kept in the keychain, signatures only
// after a fingerprint check. Everything runs on the handler's work queue.
#include "portal/platform/hardware_keys.hpp"
#include "portal/platform/keychain_items.hpp"
#include "portal/platform/policy_evaluation.hpp"
#include "portal/platform/work_queue.hpp"
#include "portal/staffkey/staff_device_key_answer.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qlm {

// The device services a key request needs; the platform owns them and outlives every request.
struct KeyServices {
  KeychainItems& keychain;
  HardwareKeyStore& keys;
  PolicyEvaluator& evaluator;
};

// Shows the owner's prompt and hands its outcome, once, to `answered` on `on`
// (the reply may come on any thread; keys are used only on the work queue).
// Nothing runs if the queue has gone by then.
void evaluatePolicyOnQueue(PolicyContext& context, AuthenticationPolicy policy, const std::string& reason,
                           const std::shared_ptr<SerialWorkQueue>& on, UniqueFunction<void(PolicyOutcome)> answered);

// {"available", "reason"?}: never refused.
StaffDeviceKeyAnswer staffDeviceKeyIsAvailable(KeyServices services);
// {"keyAlias", "publicKey"}; asks the user nothing.
StaffDeviceKeyAnswer staffDeviceKeyCreate(KeyServices services);
// Prompts, then signs: {"signature"} (base64 of DER). The prompt's answer is
// moved to `on` before the key is used; `done` is called there.
void staffDeviceKeySign(KeyServices services, const std::string& alias, std::vector<std::uint8_t> bytes,
                        const std::string& reason, const std::shared_ptr<SerialWorkQueue>& on,
                        Once<StaffDeviceKeyAnswer> done);
StaffDeviceKeyAnswer staffDeviceKeyDelete(KeyServices services, const std::string& alias);
StaffDeviceKeyAnswer staffDeviceKeyStoredCredential(KeyServices services);
StaffDeviceKeyAnswer staffDeviceKeyStoreCredential(KeyServices services, const std::string& credentialId,
                                                   const std::string& alias);
StaffDeviceKeyAnswer staffDeviceKeyClearCredential(KeyServices services);

}  // namespace qlm
