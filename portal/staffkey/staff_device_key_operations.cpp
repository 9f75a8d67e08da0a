#include "portal/staffkey/staff_device_key_operations.hpp"

#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/staff_credential_record.hpp"
#include "portal/staffkey/staff_device_key_alias.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"
#include "portal/staffkey/staff_device_keychain.hpp"

namespace qlm {

namespace {
// Availability, creation and signing share this policy, so the check beforehand asks about the
// same thing as the prompt.
constexpr auto biometrics = AuthenticationPolicy::deviceOwnerAuthenticationWithBiometrics;

StaffDeviceKeyAnswer refused(StaffDeviceKeyRefusal refusal) { return StaffDeviceKeyAnswer::refused(refusal); }
// A success with nothing to report; it still has a body, so the page gets no error code.
StaffDeviceKeyAnswer empty() { return StaffDeviceKeyAnswer::result({}); }

// After a passed prompt: sign, or tell a changed enrolment from another failure.
StaffDeviceKeyAnswer signAfterPrompt(KeyServices services, const std::string& alias,
                                     const std::vector<std::uint8_t>& representation,
                                     const std::vector<std::uint8_t>& bytes, PolicyContext& context) {
  auto signature = services.keys.sign(representation, bytes, context);
  if (signature) return StaffDeviceKeyAnswer::result({{"signature", base64Encode(*signature)}});
  // The hardware did not answer: nothing is known about the key.
  if (signature.unreachable()) return refused(StaffDeviceKeyRefusal::unavailable);
  const auto atCreation = StaffDeviceKeychain::read(services.keychain, StaffDeviceKeychain::biometryService, alias);
  return refused(staffDeviceKeySignFailure(true, atCreation, context.evaluatedPolicyDomainState()));
}
}  // namespace

StaffDeviceKeyAnswer staffDeviceKeyIsAvailable(KeyServices services) {
  // Without usable key hardware no context is made and biometrics are not queried.
  if (!services.keys.isAvailable()) return StaffDeviceKeyAnswer::result(staffDeviceKeyAvailability(false, false, {}));
  const auto check = services.evaluator.makeContext()->canEvaluatePolicy(biometrics);
  return StaffDeviceKeyAnswer::result(
      staffDeviceKeyAvailability(true, check.canEvaluate, staffDeviceKeyLAErrorCode(check.error)));
}

StaffDeviceKeyAnswer staffDeviceKeyCreate(KeyServices services) {
  if (!services.keys.isAvailable()) return refused(StaffDeviceKeyRefusal::unavailable);
  auto context = services.evaluator.makeContext();
  const auto check = context->canEvaluatePolicy(biometrics);
  if (!check.canEvaluate) return refused(staffDeviceKeyRefusal(check.error));
  // Read after the policy check, because LocalAuthentication provides the domain state only once a
  // check has succeeded.
  const auto state = context->evaluatedPolicyDomainState();
  // Bound to the fingers enrolled now: a changed set can no longer use it.
  auto key = services.keys.createKey(HardwareKeyPurpose::signing, {.boundDomainState = state});
  // The public key's length is checked before anything is stored, so a key of unexpected size
  // leaves no keychain entry.
  if (!key || key->publicKey.size() != p256PublicKeyBytes) return refused(StaffDeviceKeyRefusal::unknown);
  const auto alias = newStaffDeviceKeyAlias();
  if (!alias) return refused(StaffDeviceKeyRefusal::unknown);
  // Signing finds the key only through this entry, so the page gets no alias unless the write
  // succeeded.
  if (!StaffDeviceKeychain::write(services.keychain, key->dataRepresentation, StaffDeviceKeychain::enclaveService,
                                  *alias)) {
    return refused(StaffDeviceKeyRefusal::unknown);
  }
  // The outcome is not checked: this copy only helps explain a later failed signature, and the key
  // was already bound to the state when it was created.
  if (state) StaffDeviceKeychain::write(services.keychain, *state, StaffDeviceKeychain::biometryService, *alias);
  return StaffDeviceKeyAnswer::result({{"keyAlias", *alias}, {"publicKey", base64Encode(key->publicKey)}});
}

void evaluatePolicyOnQueue(PolicyContext& context, AuthenticationPolicy policy, const std::string& reason,
                           const std::shared_ptr<SerialWorkQueue>& on, UniqueFunction<void(PolicyOutcome)> answered) {
  context.evaluatePolicy(
      policy, reason,
      Once<PolicyOutcome>(
          [queue = std::weak_ptr<SerialWorkQueue>(on), answered = std::move(answered)](PolicyOutcome outcome) mutable {
            // The queue is held weakly, so a pending prompt does not keep it alive. Once the queue
            // is gone, the outcome is not delivered to the handler.
            auto work = queue.lock();
            if (!work) return;
            // The handler is posted, not called here, so that it runs as queue work and not inside
            // the prompt's own callback.
            work->post([answered = std::move(answered), outcome = std::move(outcome)]() mutable {
              answered(std::move(outcome));
            });
          },
          PolicyOutcome(droppedEvaluation())));
}

void staffDeviceKeySign(KeyServices services, const std::string& alias, std::vector<std::uint8_t> bytes,
                        const std::string& reason, const std::shared_ptr<SerialWorkQueue>& on,
                        Once<StaffDeviceKeyAnswer> done) {
  auto found = StaffDeviceKeychain::lookup(services.keychain, StaffDeviceKeychain::enclaveService, alias);
  // A keychain that did not answer is not a deleted key.
  if (found.unreadable()) return done(refused(StaffDeviceKeyRefusal::unavailable));
  auto& representation = found.bytes;
  if (!representation) return done(refused(StaffDeviceKeyRefusal::invalidated));
  std::shared_ptr<PolicyContext> context = services.evaluator.makeContext();
  context->setLocalizedFallbackTitle(std::string());  // no password instead of the finger
  const auto check = context->canEvaluatePolicy(biometrics);
  if (!check.canEvaluate) return done(refused(staffDeviceKeyRefusal(check.error)));
  auto answered = [services, alias, representation = std::move(*representation), bytes = std::move(bytes), context,
                   done = std::move(done)](PolicyOutcome outcome) mutable {
    if (outcome) return done(refused(staffDeviceKeyRefusal(outcome)));
    done(signAfterPrompt(services, alias, representation, bytes, *context));
  };
  evaluatePolicyOnQueue(*context, biometrics, staffDeviceKeyMacReason(reason), on, std::move(answered));
}

StaffDeviceKeyAnswer staffDeviceKeyDelete(KeyServices services, const std::string& alias) {
  // Only the key entry decides the answer. The enrolment state may never have been written, so its
  // removal does not count.
  const bool removed = StaffDeviceKeychain::remove(services.keychain, StaffDeviceKeychain::enclaveService, alias);
  StaffDeviceKeychain::remove(services.keychain, StaffDeviceKeychain::biometryService, alias);
  return removed ? empty() : refused(StaffDeviceKeyRefusal::unknown);
}

StaffDeviceKeyAnswer staffDeviceKeyStoredCredential(KeyServices services) {
  const auto record = readStaffDeviceCredentialRecord(StaffDeviceKeychain::read(
      services.keychain, StaffDeviceKeychain::credentialService, StaffDeviceKeychain::credentialAccount));
  // A missing record and an unreadable one both give an empty body, which the page sees as no
  // stored credential, not as an error.
  if (!record) return empty();
  return StaffDeviceKeyAnswer::result({{"credentialId", record->credentialId}, {"keyAlias", record->keyAlias}});
}

StaffDeviceKeyAnswer staffDeviceKeyStoreCredential(KeyServices services, const std::string& credentialId,
                                                   const std::string& alias) {
  const auto key = StaffDeviceKeychain::lookup(services.keychain, StaffDeviceKeychain::enclaveService, alias);
  if (key.unreadable()) return refused(StaffDeviceKeyRefusal::unknown);
  if (!key.bytes) return refused(StaffDeviceKeyRefusal::invalidated);
  const auto record = staffDeviceCredentialRecord(credentialId, alias);
  if (!record) return refused(StaffDeviceKeyRefusal::unknown);
  if (!StaffDeviceKeychain::write(services.keychain, *record, StaffDeviceKeychain::credentialService,
                                  StaffDeviceKeychain::credentialAccount)) {
    return refused(StaffDeviceKeyRefusal::unknown);
  }
  return empty();
}

StaffDeviceKeyAnswer staffDeviceKeyClearCredential(KeyServices services) {
  // Only the credential record is removed; the key and its enrolment state stay until
  // staffDeviceKeyDelete is called for the alias.
  return StaffDeviceKeychain::remove(services.keychain, StaffDeviceKeychain::credentialService,
                                     StaffDeviceKeychain::credentialAccount)
             ? empty()
             : refused(StaffDeviceKeyRefusal::unknown);
}

}  // namespace qlm
