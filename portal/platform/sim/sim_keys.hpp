#pragma once
// The keychain, the security hardware and the fingerprint reader, simulated.
// Calls come from the handlers' work queues, so every one is locked; the
// prompts wait until the test answers them from a thread of its own.
#include "portal/platform/hardware_keys.hpp"
#include "portal/platform/keychain_items.hpp"
#include "portal/platform/policy_evaluation.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qlm::sim {

class SimKeychain : public KeychainItems {
 public:
  using Key = std::pair<std::string, std::string>;  // service, account
  SimKeychain() : madeOn_(std::this_thread::get_id()) {}
  KeychainRead copyMatching(const KeychainItemName& item, bool dataProtectionKeychain) override;
  KeychainStatus add(const KeychainItemName& item, std::span<const std::uint8_t> value,
                     const KeychainAddOptions& options) override;
  KeychainStatus remove(const KeychainItemName& item, bool dataProtectionKeychain) override;

  // Drivers and records.
  std::optional<std::vector<std::uint8_t>> value(const std::string& service, const std::string& account) const;
  void put(std::string_view service, std::string_view account, std::vector<std::uint8_t> value);
  // Another program removes an item: not one of the removes asked of the keychain.
  void erase(std::string_view service, std::string_view account);
  std::size_t count(const std::string& service) const;
  // The protected keychain answers "missing entitlement", as for an unsigned program.
  void setProtectedKeychainMissing(bool missing);
  // Every add (or every remove, or every read) of this service fails.
  void failAddsOf(const std::string& service);
  void failReadsOf(const std::string& service, bool fail = true);
  void failRemovesOf(const std::string& service);
  // Calls that reached the keychain at all.
  int calls() const;
  // Every remove a keychain answered, in order, whether the item was there or not.
  std::vector<Key> removeRequests() const;
  // Whether any call came on the thread that made the keychain (a test's main thread).
  bool calledOnMainThread() const;
  // The options of the last add of the item.
  std::optional<KeychainAddOptions> lastAddOptions(const std::string& service, const std::string& account) const;

 private:
  void noteThread() { onMadeThread_ = onMadeThread_ || std::this_thread::get_id() == madeOn_; }
  bool refusesProtected(bool dataProtectionKeychain) const { return protectedMissing_ && dataProtectionKeychain; }
  mutable std::mutex mutex_;
  std::map<Key, std::vector<std::uint8_t>> items_;
  std::map<Key, KeychainAddOptions> addOptions_;
  std::vector<std::string> failingAdds_;
  std::vector<std::string> failingRemoves_;
  std::vector<std::string> failingReads_;
  bool protectedMissing_ = false;
  int calls_ = 0;
  std::vector<Key> removeRequests_;
  std::thread::id madeOn_;
  bool onMadeThread_ = false;
};

// Software P-256 keys standing in for the hardware: the private halves stay
// in this object, representations name them and this device.
class SimHardwareKeys : public HardwareKeyStore {
 public:
  SimHardwareKeys();
  ~SimHardwareKeys() override;
  bool isAvailable() override;
  HardwareKeyReach reach() override;
  std::optional<HardwareKey> createKey(HardwareKeyPurpose purpose, const HardwareKeyAccess& access) override;
  HardwareKeyResult<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> dataRepresentation,
                                                    std::span<const std::uint8_t> message,
                                                    const PolicyContext& context) override;
  HardwareKeyResult<SecretBytes> agree(std::span<const std::uint8_t> dataRepresentation,
                                       std::span<const std::uint8_t> peerPublicKey,
                                       const PolicyContext& context) override;

  // Unavailable hardware cannot be reached: its keys fail as unreachable.
  void setAvailable(bool available);
  // Unavailable because this account may not open the hardware.
  void setDenied(bool denied);
  void failCreates(bool fail);
  // The hardware was replaced: every earlier key is gone.
  void replaceHardware();
  int keysMade() const;
  // Signatures and agreements that were asked of a key, whether they worked or not.
  int uses() const;

 private:
  struct Key;
  const Key* find(std::span<const std::uint8_t> dataRepresentation, const PolicyContext& context) const;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> deviceId_;
  std::map<std::uint32_t, std::unique_ptr<Key>> keys_;
  std::uint32_t nextId_ = 1;
  bool available_ = true;
  bool denied_ = false;
  bool failCreates_ = false;
  int made_ = 0;
  mutable int uses_ = 0;
};

// A fingerprint reader and an account password, as the evaluator sees them.
class SimPolicyEvaluator : public PolicyEvaluator {
 public:
  struct Prompt {
    AuthenticationPolicy policy;
    std::string reason;
    std::optional<std::string> fallbackTitle;
    Once<PolicyOutcome> reply;
  };

  std::shared_ptr<PolicyContext> makeContext() override;

  // Drivers of the device.
  void setReader(bool present);
  void setEnrolledFingers(int count);  // changes the domain state when the set changes
  void setLockout(bool lockout);
  void setPasscode(bool set);
  // Answers the oldest open prompt from a thread of its own: nothing = the owner passed.
  bool answer(PolicyOutcome outcome);
  // Waits (real time, bounded) until `count` prompts are open.
  bool waitForOpenPrompts(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::size_t openPrompts() const;
  std::vector<std::string> reasons() const;
  std::optional<std::string> lastFallbackTitle() const;

  // Used by the contexts.
  PolicyCheck check(AuthenticationPolicy policy) const;
  std::optional<std::vector<std::uint8_t>> domainState() const;
  void open(std::shared_ptr<Prompt> prompt);

 private:
  mutable std::mutex mutex_;
  bool reader_ = true;
  int fingers_ = 1;
  int enrolmentChanges_ = 0;
  bool lockout_ = false;
  bool passcode_ = true;
  std::vector<std::shared_ptr<Prompt>> prompts_;
};

inline AuthenticationError laError(LAErrorCode code) {
  return {std::string(laErrorDomain), static_cast<std::int64_t>(code)};
}

}  // namespace qlm::sim
