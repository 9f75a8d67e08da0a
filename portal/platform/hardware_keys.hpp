#pragma once
// P-256 keys that live in the device's security hardware: made there, used
// there, and handed out only as an opaque, device-bound data representation
// that is useless anywhere else. Called on work queues (any thread).
#include "portal/platform/policy_evaluation.hpp"
#include "portal/staffkey/secret_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qlm {

inline constexpr std::size_t p256PublicKeyBytes = 65;  // X9.63 uncompressed: 0x04, X, Y

enum class HardwareKeyPurpose { signing, keyAgreement };

// How the key's use is guarded. A key bound to the current biometric set
// works only with a context whose domain state equals `boundDomainState`;
// every key needs a context whose evaluation passed.
struct HardwareKeyAccess {
  std::optional<std::vector<std::uint8_t>> boundDomainState;
};

struct HardwareKey {
  std::vector<std::uint8_t> dataRepresentation;
  std::vector<std::uint8_t> publicKey;  // 65 bytes, X9.63
};

// Whether this user can reach the key hardware, and if not, why.
enum class HardwareKeyReach {
  reachable,
  absent,  // no such hardware, or it does not answer
  denied,  // the hardware is there, but this account may not open it
};

// Why a key was not used: the hardware could not be reached (absent, not
// allowed, restarting, busy for a moment), which says nothing about the key;
// or it answered and refused this key (another device, another enrolled set,
// no passed prompt, bytes that are not a key of ours).
enum class HardwareKeyFailure { unreachable, refused };

// A value, or the failure that stands in its place.
template <class T>
class HardwareKeyResult {
 public:
  HardwareKeyResult(T value) : value_(std::move(value)) {}
  HardwareKeyResult(HardwareKeyFailure failure) : failure_(failure) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Meaningful only without a value.
  HardwareKeyFailure failure() const { return failure_; }
  bool unreachable() const { return !value_ && failure_ == HardwareKeyFailure::unreachable; }

  friend bool operator==(const HardwareKeyResult& result, const T& value) { return result.value_ == value; }

 private:
  std::optional<T> value_;
  HardwareKeyFailure failure_ = HardwareKeyFailure::refused;
};

class HardwareKeyStore {
 public:
  virtual ~HardwareKeyStore() = default;
  virtual bool isAvailable() = 0;
  // Off the main thread: may talk to the hardware.
  virtual HardwareKeyReach reach() { return isAvailable() ? HardwareKeyReach::reachable : HardwareKeyReach::absent; }
  virtual std::optional<HardwareKey> createKey(HardwareKeyPurpose purpose, const HardwareKeyAccess& access) = 0;
  // ECDSA over SHA-256 of `message`, DER encoded.
  virtual HardwareKeyResult<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> dataRepresentation,
                                                            std::span<const std::uint8_t> message,
                                                            const PolicyContext& context) = 0;
  // The ECDH shared secret (the X coordinate) with a peer's X9.63 public key.
  virtual HardwareKeyResult<SecretBytes> agree(std::span<const std::uint8_t> dataRepresentation,
                                               std::span<const std::uint8_t> peerPublicKey,
                                               const PolicyContext& context) = 0;
};

}  // namespace qlm
