#include "portal/grant/device_grant_storage.hpp"

#include "portal/grant/device_grant_answers.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_records.hpp"
#include "portal/grant/device_grant_seal.hpp"
#include "portal/staffkey/staff_device_keychain.hpp"

namespace qlm {

namespace {
namespace Item = DeviceGrantKeychain;

StaffDeviceKeyAnswer refused(StaffDeviceKeyRefusal refusal) { return StaffDeviceKeyAnswer::refused(refusal); }

std::optional<std::vector<std::uint8_t>> readItem(KeychainItems& keychain, std::string_view account) {
  return StaffDeviceKeychain::read(keychain, Item::service, account);
}
StaffDeviceKeychain::Lookup lookupItem(KeychainItems& keychain, std::string_view account) {
  return StaffDeviceKeychain::lookup(keychain, Item::service, account);
}
bool writeItem(KeychainItems& keychain, std::span<const std::uint8_t> bytes, std::string_view account) {
  return StaffDeviceKeychain::write(keychain, bytes, Item::service, account);
}

// What sealing needs of a key: the public half, and the protection the key was made with, which
// goes into the info record.
struct GrantKey {
  std::vector<std::uint8_t> publicKey;
  DeviceGrantProtection protection;
};

// The stored key, when it belongs to the same grant (same lookup hash) and its
// public half reads; nothing to reuse; or a keychain that could not be read,
// which must not be taken for an empty one (starting afresh removes every item).
struct Reusable {
  std::optional<GrantKey> key;
  bool unreadable = false;
};
Reusable reusableKey(KeychainItems& keychain, const std::string& lookupHash) {
  const auto key = lookupItem(keychain, Item::keyAccount);
  const auto info = lookupItem(keychain, Item::infoAccount);
  const auto publicKey = lookupItem(keychain, Item::publicAccount);
  if (key.unreadable() || info.unreadable() || publicKey.unreadable()) return {std::nullopt, true};
  const auto record = readDeviceGrantInfoRecord(info.bytes);
  if (!key.bytes || !record || record->lookupHash != lookupHash) return {};
  if (!publicKey.bytes || !isP256PublicKey(*publicKey.bytes)) return {};
  return {GrantKey{*publicKey.bytes, record->protection}, false};
}

std::variant<GrantKey, StaffDeviceKeyRefusal> freshKey(KeyServices services) {
  // Clears first, so sealed bytes of an earlier grant do not stay beside a key that cannot open
  // them. As a result, a refusal further down also leaves the earlier grant gone.
  deviceGrantRemoveAll(services.keychain);
  if (!services.keys.isAvailable()) return StaffDeviceKeyRefusal::unavailable;
  const auto protection = deviceGrantProtection(deviceGrantTouchIDEnrolled(services.evaluator));
  // Kept in a variable because the domain state is read from this same context after the policy
  // check.
  auto context = services.evaluator.makeContext();
  const auto check = context->canEvaluatePolicy(deviceGrantPolicy(protection));
  // Refused before a key is made that the user could not unlock at present.
  if (!check.canEvaluate) return deviceGrantRefusal(check.error, protection);
  HardwareKeyAccess access;
  // Bound to the fingers enrolled now; the password protection binds to nobody's fingers.
  if (protection == DeviceGrantProtection::touchID) access.boundDomainState = context->evaluatedPolicyDomainState();
  auto key = services.keys.createKey(HardwareKeyPurpose::keyAgreement, access);
  // Handle and public key are stored together or not at all: if either write fails, both are
  // removed. The info record is left to deviceGrantWrite.
  if (!key || !isP256PublicKey(key->publicKey) ||
      !writeItem(services.keychain, key->dataRepresentation, Item::keyAccount) ||
      !writeItem(services.keychain, key->publicKey, Item::publicAccount)) {
    deviceGrantRemoveAll(services.keychain);
    return StaffDeviceKeyRefusal::unknown;
  }
  return GrantKey{std::move(key->publicKey), protection};
}

StaffDeviceKeyAnswer openAfterPrompt(KeyServices services, const std::vector<std::uint8_t>& key,
                                     const std::vector<std::uint8_t>& sealed, PolicyContext& context) {
  auto material = deviceGrantOpen(sealed, services.keys, key, context);
  if (material) return StaffDeviceKeyAnswer::result(deviceGrantMaterialAnswer(*material));
  // The hardware did not answer: the grant may be good, so it stays.
  if (material.unreachable()) return refused(StaffDeviceKeyRefusal::unavailable);
  deviceGrantRemoveAll(services.keychain);
  return refused(StaffDeviceKeyRefusal::invalidated);
}
}  // namespace

StaffDeviceKeyAnswer deviceGrantWrite(KeyServices services, const DeviceGrantMaterial& material,
                                      const std::string& lookupHash, const std::optional<std::string>& grantId) {
  auto reusable = reusableKey(services.keychain, lookupHash);
  if (reusable.unreadable) return refused(StaffDeviceKeyRefusal::unavailable);
  std::optional<GrantKey> key = std::move(reusable.key);
  if (!key) {
    auto made = freshKey(services);
    if (auto* refusal = std::get_if<StaffDeviceKeyRefusal>(&made)) return refused(*refusal);
    key = std::move(std::get<GrantKey>(made));
  }
  auto plaintext = deviceGrantPlaintext(material);
  if (!plaintext) return refused(StaffDeviceKeyRefusal::unknown);
  auto sealed = deviceGrantSeal(*plaintext, key->publicKey);
  wipeBytes(plaintext->data(), plaintext->size());
  const auto info = deviceGrantInfoRecord(DeviceGrantInfo{lookupHash, grantId, key->protection});
  if (!sealed || !info || !writeItem(services.keychain, *sealed, Item::sealedAccount) ||
      !writeItem(services.keychain, *info, Item::infoAccount)) {
    return refused(StaffDeviceKeyRefusal::unknown);
  }
  return StaffDeviceKeyAnswer::result({});
}

void deviceGrantRead(KeyServices services, const std::shared_ptr<SerialWorkQueue>& on,
                     Once<StaffDeviceKeyAnswer> done) {
  auto keyItem = lookupItem(services.keychain, Item::keyAccount);
  auto sealedItem = lookupItem(services.keychain, Item::sealedAccount);
  const auto infoItem = lookupItem(services.keychain, Item::infoAccount);
  // A keychain that did not answer says nothing about the grant: keep it all.
  if (keyItem.unreadable() || sealedItem.unreadable() || infoItem.unreadable()) {
    return done(refused(StaffDeviceKeyRefusal::unavailable));
  }
  auto& key = keyItem.bytes;
  auto& sealed = sealedItem.bytes;
  const auto info = readDeviceGrantInfoRecord(infoItem.bytes);
  if (!key || !sealed || !info) {
    deviceGrantRemoveAll(services.keychain);
    return done(refused(StaffDeviceKeyRefusal::invalidated));
  }
  const auto protection = info->protection;
  std::shared_ptr<PolicyContext> context = services.evaluator.makeContext();
  if (protection == DeviceGrantProtection::touchID) context->setLocalizedFallbackTitle(std::string());
  const auto policy = deviceGrantPolicy(protection);
  const auto check = context->canEvaluatePolicy(policy);
  if (!check.canEvaluate) {
    const auto refusal = deviceGrantRefusal(check.error, protection);
    if (refusal == StaffDeviceKeyRefusal::invalidated) deviceGrantRemoveAll(services.keychain);
    return done(refused(refusal));
  }
  auto answered = [services, key = std::move(*key), sealed = std::move(*sealed), protection, context,
                   done = std::move(done)](PolicyOutcome outcome) mutable {
    if (outcome) return done(refused(deviceGrantRefusal(outcome, protection)));
    done(openAfterPrompt(services, key, sealed, *context));
  };
  evaluatePolicyOnQueue(*context, policy, std::string(deviceGrantMacReason), on, std::move(answered));
}

bool deviceGrantRemoveAll(KeychainItems& keychain) {
  bool all = true;
  // The declined mark is deliberately absent from this list, so clearing a grant does not bring
  // the offer back.
  for (auto account : {Item::keyAccount, Item::publicAccount, Item::sealedAccount, Item::infoAccount}) {
    // remove stands left of && so that it runs for every account. If the first removal fails, the
    // other three are still tried and the result is false.
    all = StaffDeviceKeychain::remove(keychain, Item::service, account) && all;
  }
  return all;
}

void deviceGrantForgetLocally(KeychainItems& keychain) { deviceGrantRemoveAll(keychain); }

bool deviceGrantTouchIDEnrolled(PolicyEvaluator& evaluator) {
  // The check can fail for reasons other than missing fingers, such as a biometric lockout, so the
  // error code is passed along with the yes or no.
  const auto check =
      evaluator.makeContext()->canEvaluatePolicy(AuthenticationPolicy::deviceOwnerAuthenticationWithBiometrics);
  return staffDeviceKeyBiometryEnrolled(check.canEvaluate, staffDeviceKeyLAErrorCode(check.error));
}

StaffDeviceKeyAnswer deviceGrantIsAvailable(KeyServices services) {
  // Without key hardware no policy is asked, and all three flags are false.
  if (!services.keys.isAvailable())
    return StaffDeviceKeyAnswer::result(deviceGrantAvailabilityAnswer(false, false, false));
  const bool touchID = deviceGrantTouchIDEnrolled(services.evaluator);
  const auto owner =
      services.evaluator.makeContext()->canEvaluatePolicy(AuthenticationPolicy::deviceOwnerAuthentication);
  return StaffDeviceKeyAnswer::result(deviceGrantAvailabilityAnswer(true, owner.canEvaluate, touchID));
}

// Looks without prompting and without changing anything: an incomplete set is reported as it
// stands, whereas deviceGrantRead would remove it.
StaffDeviceKeyAnswer deviceGrantStoredInfo(KeyServices services) {
  const bool key = readItem(services.keychain, Item::keyAccount).has_value();
  const bool sealed = readItem(services.keychain, Item::sealedAccount).has_value();
  return StaffDeviceKeyAnswer::result(
      deviceGrantInfoAnswer(key, sealed, readDeviceGrantInfoRecord(readItem(services.keychain, Item::infoAccount))));
}

StaffDeviceKeyAnswer deviceGrantClear(KeyServices services) {
  // One failed removal is enough for a refusal, although the other items may be gone by then;
  // calling again tries all four once more.
  return deviceGrantRemoveAll(services.keychain) ? StaffDeviceKeyAnswer::result({})
                                                 : refused(StaffDeviceKeyRefusal::unknown);
}

StaffDeviceKeyAnswer deviceGrantOfferDeclined(KeyServices services) {
  // Only the presence of the item counts; its content is not looked at.
  return StaffDeviceKeyAnswer::result(
      deviceGrantDeclinedAnswer(readItem(services.keychain, Item::declinedAccount).has_value()));
}

StaffDeviceKeyAnswer deviceGrantDeclineOffer(KeyServices services) {
  const std::uint8_t mark[] = {Item::declinedMark};
  return writeItem(services.keychain, mark, Item::declinedAccount) ? StaffDeviceKeyAnswer::result({})
                                                                   : refused(StaffDeviceKeyRefusal::unknown);
}

}  // namespace qlm
