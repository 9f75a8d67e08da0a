#include "portal/platform/sim/sim_keys.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

namespace qlm::sim {

// ---- keychain ----

KeychainRead SimKeychain::copyMatching(const KeychainItemName& item, bool dataProtectionKeychain) {
  std::lock_guard lock(mutex_);
  ++calls_;
  noteThread();
  if (refusesProtected(dataProtectionKeychain)) return {KeychainStatus::missingEntitlement, std::nullopt};
  if (std::ranges::count(failingReads_, item.service)) return {KeychainStatus::failed, std::nullopt};
  auto found = items_.find({item.service, item.account});
  if (found == items_.end()) return {KeychainStatus::itemNotFound, std::nullopt};
  return {KeychainStatus::success, found->second};
}

KeychainStatus SimKeychain::add(const KeychainItemName& item, std::span<const std::uint8_t> value,
                                const KeychainAddOptions& options) {
  std::lock_guard lock(mutex_);
  ++calls_;
  noteThread();
  if (refusesProtected(options.dataProtectionKeychain)) return KeychainStatus::missingEntitlement;
  // Matched by service alone: an add under a failing service fails for whichever account, and
  // stores nothing.
  if (std::ranges::count(failingAdds_, item.service)) return KeychainStatus::failed;
  Key key{item.service, item.account};
  // The stored value stays as it was. A caller that wants to replace an item has to remove it
  // first.
  if (items_.count(key)) return KeychainStatus::failed;  // a duplicate item
  items_[key] = std::vector<std::uint8_t>(value.begin(), value.end());
  // Recorded only for an add that succeeded. Neither remove() nor erase() clears it, so
  // lastAddOptions() still answers after the item is gone.
  addOptions_[key] = options;
  return KeychainStatus::success;
}

KeychainStatus SimKeychain::remove(const KeychainItemName& item, bool dataProtectionKeychain) {
  std::lock_guard lock(mutex_);
  ++calls_;
  noteThread();
  if (refusesProtected(dataProtectionKeychain)) return KeychainStatus::missingEntitlement;
  // Noted before the outcome is known, so removeRequests() also lists attempts that fail or find
  // no item, but not those refused for the missing entitlement.
  removeRequests_.emplace_back(item.service, item.account);
  if (std::ranges::count(failingRemoves_, item.service)) return KeychainStatus::failed;
  return items_.erase({item.service, item.account}) ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

std::optional<std::vector<std::uint8_t>> SimKeychain::value(const std::string& service,
                                                            const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find({service, account});
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

// Sets up an item behind the callers' backs: it overwrites an existing value, ignores the refusal
// switches, and leaves the call count and the recorded add options alone.
void SimKeychain::put(std::string_view service, std::string_view account, std::vector<std::uint8_t> value) {
  std::lock_guard lock(mutex_);
  items_[{std::string(service), std::string(account)}] = std::move(value);
}

// Unlike remove(), this adds nothing to the call count or to removeRequests(), so a vanished item
// can be staged without looking like the app's own work.
void SimKeychain::erase(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  items_.erase({std::string(service), std::string(account)});
}

// Items are keyed by service and account, so this is the number of accounts stored under the
// service.
std::size_t SimKeychain::count(const std::string& service) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(items_, [&](const auto& entry) { return entry.first.first == service; }));
}

void SimKeychain::setProtectedKeychainMissing(bool missing) {
  std::lock_guard lock(mutex_);
  protectedMissing_ = missing;
}

// Lasts for the life of the object, as nothing takes a service off the list again. Naming one
// twice changes nothing.
void SimKeychain::failAddsOf(const std::string& service) {
  std::lock_guard lock(mutex_);
  failingAdds_.push_back(service);
}

void SimKeychain::failReadsOf(const std::string& service, bool fail) {
  std::lock_guard lock(mutex_);
  std::erase(failingReads_, service);
  if (fail) failingReads_.push_back(service);
}

void SimKeychain::failRemovesOf(const std::string& service) {
  std::lock_guard lock(mutex_);
  failingRemoves_.push_back(service);
}

int SimKeychain::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<SimKeychain::Key> SimKeychain::removeRequests() const {
  std::lock_guard lock(mutex_);
  return removeRequests_;
}

bool SimKeychain::calledOnMainThread() const {
  std::lock_guard lock(mutex_);
  return onMadeThread_;
}

std::optional<KeychainAddOptions> SimKeychain::lastAddOptions(const std::string& service,
                                                              const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto found = addOptions_.find({service, account});
  if (found == addOptions_.end()) return std::nullopt;
  return found->second;
}

// ---- hardware keys ----

struct SimHardwareKeys::Key {
  // Owns the OpenSSL key. Freeing null is allowed, so a Key whose generation failed can be
  // destroyed too. A copy would free the same key twice; keep it behind its unique_ptr.
  ~Key() { EVP_PKEY_free(pkey); }
  EVP_PKEY* pkey = nullptr;
  HardwareKeyPurpose purpose;
  std::optional<std::vector<std::uint8_t>> boundDomainState;
};

namespace {
// A data representation is this 4-byte tag, the 8-byte device id and a 4-byte big-endian key
// number, 16 bytes in all. It holds no key material, only the way to find the key in keys_.
constexpr std::uint8_t representationTag[] = {'S', 'I', 'M', 'K'};
constexpr std::size_t deviceIdBytes = 8;

std::vector<std::uint8_t> freshDeviceId() {
  std::vector<std::uint8_t> id(deviceIdBytes);
  RAND_bytes(id.data(), static_cast<int>(id.size()));
  return id;
}

// Imports an encoded curve point as a P-256 public key. The result is null when OpenSSL rejects
// the bytes, and the caller frees it. The const_cast is there because OSSL_PARAM takes a plain
// pointer; the import only reads the bytes.
EVP_PKEY* peerKey(std::span<const std::uint8_t> x963) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(x963.data()), x963.size()),
      OSSL_PARAM_construct_end()};
  if (context && EVP_PKEY_fromdata_init(context) == 1) EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(context);
  return key;
}
}  // namespace

SimHardwareKeys::SimHardwareKeys() : deviceId_(freshDeviceId()) {}
SimHardwareKeys::~SimHardwareKeys() = default;

bool SimHardwareKeys::isAvailable() {
  std::lock_guard lock(mutex_);
  return available_ && !denied_;
}

HardwareKeyReach SimHardwareKeys::reach() {
  std::lock_guard lock(mutex_);
  if (denied_) return HardwareKeyReach::denied;
  return available_ ? HardwareKeyReach::reachable : HardwareKeyReach::absent;
}

void SimHardwareKeys::setDenied(bool denied) {
  std::lock_guard lock(mutex_);
  denied_ = denied;
}

std::optional<HardwareKey> SimHardwareKeys::createKey(HardwareKeyPurpose purpose, const HardwareKeyAccess& access) {
  std::lock_guard lock(mutex_);
  if (!available_ || failCreates_) return std::nullopt;
  auto key = std::make_unique<Key>();
  key->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  key->purpose = purpose;
  key->boundDomainState = access.boundDomainState;
  if (!key->pkey) return std::nullopt;
  HardwareKey made;
  made.publicKey.resize(p256PublicKeyBytes);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key->pkey, OSSL_PKEY_PARAM_PUB_KEY, made.publicKey.data(), made.publicKey.size(),
                                      &length) != 1) {
    return std::nullopt;
  }
  // Taken only after the public key was exported, so a failed creation uses up no number and is
  // not counted in made_.
  const auto id = nextId_++;
  // Key number 258, for example, ends the representation with the bytes 0, 0, 1, 2.
  made.dataRepresentation.assign(std::begin(representationTag), std::end(representationTag));
  made.dataRepresentation.insert(made.dataRepresentation.end(), deviceId_.begin(), deviceId_.end());
  for (int shift = 24; shift >= 0; shift -= 8)
    made.dataRepresentation.push_back(static_cast<std::uint8_t>(id >> shift));
  keys_[id] = std::move(key);
  ++made_;
  return made;
}

// The caller must hold mutex_, and may use the returned pointer only while it does, since
// replaceHardware() destroys the keys. Null stands for each kind of refusal, without saying which.
const SimHardwareKeys::Key* SimHardwareKeys::find(std::span<const std::uint8_t> representation,
                                                  const PolicyContext& context) const {
  // Counted before the checks, so uses() includes refused attempts and those for the wrong
  // purpose.
  ++uses_;
  if (!available_ || !context.hasPassed()) return nullptr;
  const std::size_t size = sizeof representationTag + deviceIdBytes + 4;
  // The size is tested first because the comparisons and the loop below read fixed positions and
  // would run past a shorter input.
  if (representation.size() != size ||
      !std::equal(std::begin(representationTag), std::end(representationTag), representation.begin()) ||
      !std::equal(deviceId_.begin(), deviceId_.end(), representation.begin() + sizeof representationTag)) {
    return nullptr;
  }
  std::uint32_t id = 0;
  // Reverses the big-endian write in createKey(): 0, 0, 1, 2 gives 1 after the third byte, then 1
  // * 256 + 2 = 258.
  for (std::size_t i = size - 4; i < size; ++i) id = (id << 8) | representation[i];
  auto found = keys_.find(id);
  if (found == keys_.end()) return nullptr;
  const Key& key = *found->second;
  // Compares with what the context last saw, not with the reader's present state. A context that
  // saw no reader has no state and so fails a bound key; an unbound key skips this test.
  if (key.boundDomainState && context.evaluatedPolicyDomainState() != key.boundDomainState) return nullptr;
  return &key;
}

HardwareKeyResult<std::vector<std::uint8_t>> SimHardwareKeys::sign(std::span<const std::uint8_t> representation,
                                                                   std::span<const std::uint8_t> message,
                                                                   const PolicyContext& context) {
  std::lock_guard lock(mutex_);
  const Key* key = find(representation, context);
  if (!available_) return HardwareKeyFailure::unreachable;
  if (!key || key->purpose != HardwareKeyPurpose::signing) return HardwareKeyFailure::refused;
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  std::vector<std::uint8_t> signature(80);
  std::size_t length = signature.size();
  const bool ok = digest && EVP_DigestSignInit(digest, nullptr, EVP_sha256(), nullptr, key->pkey) == 1 &&
                  EVP_DigestSign(digest, signature.data(), &length, message.data(), message.size()) == 1;
  EVP_MD_CTX_free(digest);
  if (!ok) return HardwareKeyFailure::refused;
  signature.resize(length);
  return signature;
}

HardwareKeyResult<SecretBytes> SimHardwareKeys::agree(std::span<const std::uint8_t> representation,
                                                      std::span<const std::uint8_t> peerPublicKey,
                                                      const PolicyContext& context) {
  std::lock_guard lock(mutex_);
  const Key* key = find(representation, context);
  if (!available_) return HardwareKeyFailure::unreachable;
  if (!key || key->purpose != HardwareKeyPurpose::keyAgreement) return HardwareKeyFailure::refused;
  EVP_PKEY* peer = peerKey(peerPublicKey);
  EVP_PKEY_CTX* derive = EVP_PKEY_CTX_new_from_pkey(nullptr, key->pkey, nullptr);
  SecretBytes secret(32);
  std::size_t length = secret.size();
  const bool ok = peer && derive && EVP_PKEY_derive_init(derive) == 1 && EVP_PKEY_derive_set_peer(derive, peer) == 1 &&
                  EVP_PKEY_derive(derive, secret.data(), &length) == 1;
  EVP_PKEY_CTX_free(derive);
  EVP_PKEY_free(peer);
  if (!ok) return HardwareKeyFailure::refused;
  secret.truncate(length);
  return secret;
}

// Keys survive being switched off: once available again, their old representations work as before.
void SimHardwareKeys::setAvailable(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void SimHardwareKeys::failCreates(bool fail) {
  std::lock_guard lock(mutex_);
  failCreates_ = fail;
}

// Acts like a move to another device. Old representations fail on the device id, and nextId_ runs
// on, so old key numbers are not handed out again either.
void SimHardwareKeys::replaceHardware() {
  std::lock_guard lock(mutex_);
  keys_.clear();
  deviceId_ = freshDeviceId();
}

int SimHardwareKeys::keysMade() const {
  std::lock_guard lock(mutex_);
  return made_;
}

int SimHardwareKeys::uses() const {
  std::lock_guard lock(mutex_);
  return uses_;
}

// ---- fingerprint reader and password ----

namespace {
// One request's view of the evaluator. It holds the evaluator by reference, so the evaluator must
// outlive it.
class SimPolicyContext : public PolicyContext {
 public:
  explicit SimPolicyContext(SimPolicyEvaluator& owner) : owner_(owner) {}
  PolicyCheck canEvaluatePolicy(AuthenticationPolicy policy) override {
    // The state is noted even when the check below says no, so a caller can read the enrolment
    // without showing a prompt.
    seenState_ = owner_.domainState();
    return owner_.check(policy);
  }
  void setLocalizedFallbackTitle(std::optional<std::string> title) override { fallback_ = std::move(title); }
  void evaluatePolicy(AuthenticationPolicy policy, const std::string& reason, Once<PolicyOutcome> reply) override {
    auto passed = passed_;
    // Wraps the caller's reply so that the context is updated first: by the time the reply runs,
    // hasPassed() is already true and a key can be used from inside it. A prompt dropped
    // unanswered passes a system cancel through the same path and marks nothing.
    Once<PolicyOutcome> marking(
        [this, passed, reply = std::move(reply)](PolicyOutcome outcome) mutable {
          if (!outcome) {
            seenState_ = owner_.domainState();
            passed->store(true);
          }
          reply(std::move(outcome));
        },
        PolicyOutcome(droppedEvaluation()));
    // The prompt opens without consulting check(), and keeps the fallback title as set at this
    // moment; a later title does not reach it.
    owner_.open(std::make_shared<SimPolicyEvaluator::Prompt>(
        SimPolicyEvaluator::Prompt{policy, reason, fallback_, std::move(marking)}));
  }
  std::optional<std::vector<std::uint8_t>> evaluatedPolicyDomainState() const override { return seenState_; }
  bool hasPassed() const override { return passed_->load(); }

 private:
  SimPolicyEvaluator& owner_;
  std::optional<std::string> fallback_;
  mutable std::optional<std::vector<std::uint8_t>> seenState_;
  std::shared_ptr<std::atomic<bool>> passed_ = std::make_shared<std::atomic<bool>>(false);
};
}  // namespace

std::shared_ptr<PolicyContext> SimPolicyEvaluator::makeContext() { return std::make_shared<SimPolicyContext>(*this); }

// The order of the tests decides which error wins. With no passcode, a biometrics-only request on
// a machine without a reader gets biometryNotAvailable, and other requests get passcodeNotSet.
// With a passcode, the owner policy passes whatever the reader's state, while a locked reader with
// no fingers enrolled reports the lockout.
PolicyCheck SimPolicyEvaluator::check(AuthenticationPolicy policy) const {
  std::lock_guard lock(mutex_);
  auto no = [](LAErrorCode code) { return PolicyCheck{false, laError(code)}; };
  const bool biometricsOnly = policy == AuthenticationPolicy::deviceOwnerAuthenticationWithBiometrics;
  if (!passcode_)
    return no(biometricsOnly && !reader_ ? LAErrorCode::biometryNotAvailable : LAErrorCode::passcodeNotSet);
  if (!biometricsOnly) return {true, std::nullopt};
  if (!reader_) return no(LAErrorCode::biometryNotAvailable);
  if (lockout_) return no(LAErrorCode::biometryLockout);
  if (fingers_ == 0) return no(LAErrorCode::biometryNotEnrolled);
  return {true, std::nullopt};
}

// The change counter catches what the finger count alone would miss: from {'f', 0, 1}, going to
// two fingers and back to one gives {'f', 2, 1}, so a key bound to the first state stays refused.
std::optional<std::vector<std::uint8_t>> SimPolicyEvaluator::domainState() const {
  std::lock_guard lock(mutex_);
  if (!reader_) return std::nullopt;
  return std::vector<std::uint8_t>{'f', static_cast<std::uint8_t>(enrolmentChanges_),
                                   static_cast<std::uint8_t>(fingers_)};
}

void SimPolicyEvaluator::open(std::shared_ptr<Prompt> prompt) {
  std::lock_guard lock(mutex_);
  // Answered prompts stay in the list, which is how reasons() and lastFallbackTitle() can report
  // on them later.
  prompts_.push_back(std::move(prompt));
}

void SimPolicyEvaluator::setReader(bool present) {
  std::lock_guard lock(mutex_);
  reader_ = present;
}

void SimPolicyEvaluator::setEnrolledFingers(int count) {
  std::lock_guard lock(mutex_);
  if (count != fingers_) ++enrolmentChanges_;
  fingers_ = count;
}

void SimPolicyEvaluator::setLockout(bool lockout) {
  std::lock_guard lock(mutex_);
  lockout_ = lockout;
}

void SimPolicyEvaluator::setPasscode(bool set) {
  std::lock_guard lock(mutex_);
  passcode_ = set;
}

// Settles the oldest prompt still waiting; an empty outcome means the owner passed. False when no
// prompt is open.
bool SimPolicyEvaluator::answer(PolicyOutcome outcome) {
  std::shared_ptr<Prompt> oldest;
  {
    std::lock_guard lock(mutex_);
    for (const auto& prompt : prompts_) {
      if (!prompt->reply.answered()) {
        oldest = prompt;
        break;
      }
    }
  }
  if (!oldest) return false;
  // Replies on a thread of its own, as callers must cope with any thread, and joins it so the
  // reply has finished on return. The lock is released before this: a success calls domainState(),
  // which would wait for the mutex while this thread waited in join(). For the same reason a reply
  // must not wait for the thread that called answer().
  std::thread service([oldest, outcome] { oldest->reply(outcome); });
  service.join();
  return true;
}

std::size_t SimPolicyEvaluator::openPrompts() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(prompts_, [](const auto& p) { return !p->reply.answered(); }));
}

// Waits until at least `count` prompts are open at once; answered ones no longer count. Polling
// takes the lock only briefly, leaving other threads free to open prompts, and prompts already
// open succeed even with a zero timeout.
bool SimPolicyEvaluator::waitForOpenPrompts(std::size_t count, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (openPrompts() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::string> SimPolicyEvaluator::reasons() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all;
  for (const auto& prompt : prompts_) all.push_back(prompt->reason);
  return all;
}

std::optional<std::string> SimPolicyEvaluator::lastFallbackTitle() const {
  std::lock_guard lock(mutex_);
  if (prompts_.empty()) return std::nullopt;
  return prompts_.back()->fallbackTitle;
}

}  // namespace qlm::sim
