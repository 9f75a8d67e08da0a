#pragma once
// Sealing a grant to a key that only this device's security hardware can use:
// an ephemeral P-256 key agrees a secret with the recipient's public key,
// HKDF-SHA-256 (the fixed salt, the ephemeral public key as shared info)
// makes an AES-256-GCM key, and the sealed bytes are
//   ephemeral public key (65) | nonce (12) | ciphertext (n) | tag (16).
#include "portal/grant/device_grant_message.hpp"
#include "portal/platform/hardware_keys.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qlm {

// A fixed value of the program's own, the HKDF salt on both sides.
inline constexpr std::string_view deviceGrantSealSalt = "KX7Q-HOLDFAST-BRIM-ZONE9";
inline constexpr std::size_t deviceGrantNonceBytes = 12;
inline constexpr std::size_t deviceGrantTagBytes = 16;

// Anyone may seal; nothing when the recipient key is not a P-256 point or randomness fails.
std::optional<std::vector<std::uint8_t>> deviceGrantSeal(std::span<const std::uint8_t> plaintext,
                                                         std::span<const std::uint8_t> recipientPublicKey);

// Only the hardware key behind `handle` opens, with a context whose prompt
// passed. Unreachable: the hardware did not answer, and the grant may still
// be good; refused for every other failure (short input, another key, a
// changed byte, a plaintext that does not read).
HardwareKeyResult<DeviceGrantMaterial> deviceGrantOpen(std::span<const std::uint8_t> sealed, HardwareKeyStore& keys,
                                                       std::span<const std::uint8_t> handle,
                                                       const PolicyContext& context);

// Whether the bytes are a P-256 public key in X9.63 uncompressed form (a point on the curve).
bool isP256PublicKey(std::span<const std::uint8_t> x963);

// The symmetric key of one sealing: HKDF-SHA-256 of the shared secret.
std::optional<SecretBytes> deviceGrantSealKey(std::span<const std::uint8_t> sharedSecret,
                                              std::span<const std::uint8_t> ephemeralPublicKey);

}  // namespace qlm
