#include "portal/grant/device_grant_seal.hpp"

#include "portal/grant/device_grant_records.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>

namespace qlm {

namespace {
// The deleters below let unique_ptr free the OpenSSL objects on the many early returns.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The AES-256 key length; deviceGrantSealKey asks HKDF for exactly this many bytes.
constexpr std::size_t keyBytes = 32;

Pkey publicKeyFrom(std::span<const std::uint8_t> x963) {
  // The size is tested first, so an empty span is never indexed. 0x04 marks an uncompressed point:
  // one marker byte and two 32-byte coordinates, 65 in all.
  if (x963.size() != p256PublicKeyBytes || x963[0] != 0x04) return nullptr;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  // A writable array because OSSL_PARAM takes non-const pointers. The parameters point at this
  // array and at the caller's bytes without copying them, so both must live until
  // EVP_PKEY_fromdata returns.
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(x963.data()), x963.size()),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* key = nullptr;
  // The point is decoded and checked to lie on the curve here.
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) return nullptr;
  return Pkey(key);
}

std::optional<std::vector<std::uint8_t>> publicBytes(EVP_PKEY* key) {
  std::vector<std::uint8_t> bytes(p256PublicKeyBytes);
  // The length is compared as well as the return code, because a compressed point would take only
  // 33 bytes and break the fixed 65-byte prefix of the sealed form.
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, bytes.data(), bytes.size(), &length) != 1 ||
      length != p256PublicKeyBytes) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<SecretBytes> agreeInSoftware(EVP_PKEY* own, EVP_PKEY* peer) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer) != 1) {
    return std::nullopt;
  }
  // The first derive call, without a buffer, only reports how much room is needed; the second
  // writes the secret and sets the real length, to which the buffer is then cut.
  std::size_t length = 0;
  if (EVP_PKEY_derive(context.get(), nullptr, &length) != 1) return std::nullopt;
  SecretBytes secret(length);
  if (EVP_PKEY_derive(context.get(), secret.data(), &length) != 1) return std::nullopt;
  secret.truncate(length);
  return secret;
}

// AES-256-GCM without additional data: ciphertext then tag.
bool sealBox(const SecretBytes& key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> plaintext,
             std::vector<std::uint8_t>& out) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The box is appended to what the caller already has in out. With 77 bytes of key and nonce
  // there and a plaintext of 120, the ciphertext fills offsets 77 to 196 and the tag 197 to 212.
  const auto start = out.size();
  // This may move the buffer, so pointers into out are taken only afterwards, and nonce must not
  // be a view into out.
  out.resize(start + plaintext.size() + deviceGrantTagBytes);
  // Only the nonce's address is passed: GCM's default length of 12 bytes applies, which
  // deviceGrantNonceBytes has to match.
  if (!context || EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1) {
    return false;
  }
  // An empty plaintext skips this step and leaves length at 0; the box is then the tag alone.
  if (!plaintext.empty() && EVP_EncryptUpdate(context.get(), out.data() + start, &length, plaintext.data(),
                                              static_cast<int>(plaintext.size())) != 1) {
    return false;
  }
  int tail = 0;
  // GCM writes no further bytes here, but the tag can be fetched only after this call.
  if (EVP_EncryptFinal_ex(context.get(), out.data() + start + length, &tail) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(deviceGrantTagBytes),
                             out.data() + start + plaintext.size()) == 1;
}

std::optional<SecretBytes> openBox(const SecretBytes& key, std::span<const std::uint8_t> combined) {
  // At least 12 + 16 = 28 bytes are needed; with fewer, the unsigned subtraction below would wrap
  // round. Exactly 28 means an empty ciphertext.
  if (combined.size() < deviceGrantNonceBytes + deviceGrantTagBytes) return std::nullopt;
  const auto nonce = combined.first(deviceGrantNonceBytes);
  const auto ciphertext =
      combined.subspan(deviceGrantNonceBytes, combined.size() - deviceGrantNonceBytes - deviceGrantTagBytes);
  // Copied because the control call below takes a non-const pointer.
  std::vector<std::uint8_t> tag(combined.end() - deviceGrantTagBytes, combined.end());
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> context(EVP_CIPHER_CTX_new());
  if (!context || EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1) {
    return std::nullopt;
  }
  // Filled before the tag has been checked, so it may be handed out only after the final step
  // succeeds.
  SecretBytes plaintext(ciphertext.size());
  int length = 0;
  if (!ciphertext.empty() && EVP_DecryptUpdate(context.get(), plaintext.data(), &length, ciphertext.data(),
                                               static_cast<int>(ciphertext.size())) != 1) {
    return std::nullopt;
  }
  // The expected tag has to be set before the final step, which compares against it.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
    return std::nullopt;
  }
  int tail = 0;
  // The tag is checked here: a changed byte anywhere gives nothing.
  if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + length, &tail) != 1) return std::nullopt;
  return plaintext;
}
}  // namespace

bool isP256PublicKey(std::span<const std::uint8_t> x963) { return publicKeyFrom(x963) != nullptr; }

// Called by both sides with the same 65 ephemeral key bytes as info. A difference in the secret,
// salt or info gives another key, which shows up only later as a failed tag check.
std::optional<SecretBytes> deviceGrantSealKey(std::span<const std::uint8_t> sharedSecret,
                                              std::span<const std::uint8_t> ephemeralPublicKey) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return std::nullopt;
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> context(EVP_KDF_CTX_new(kdf.get()));
  if (!context) return std::nullopt;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(sharedSecret.data()),
                                        sharedSecret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(deviceGrantSealSalt.data()),
                                        deviceGrantSealSalt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(ephemeralPublicKey.data()),
                                        ephemeralPublicKey.size()),
      OSSL_PARAM_construct_end()};
  SecretBytes key(keyBytes);
  if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1) return std::nullopt;
  return key;
}

std::optional<std::vector<std::uint8_t>> deviceGrantSeal(std::span<const std::uint8_t> plaintext,
                                                         std::span<const std::uint8_t> recipientPublicKey) {
  auto recipient = publicKeyFrom(recipientPublicKey);
  if (!recipient) return std::nullopt;
  // A new pair for every sealing. Its private half is freed when this function returns, so opening
  // later takes the recipient's private key.
  Pkey ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!ephemeral) return std::nullopt;
  auto sealed = publicBytes(ephemeral.get());
  if (!sealed) return std::nullopt;
  auto shared = agreeInSoftware(ephemeral.get(), recipient.get());
  if (!shared) return std::nullopt;
  // Has to come before the resize: sealed holds just the 65 public key bytes here, the same bytes
  // deviceGrantOpen passes. After the resize the info would be 77 bytes long and the keys would
  // not match.
  auto key = deviceGrantSealKey(shared->span(), *sealed);
  if (!key) return std::nullopt;
  sealed->resize(p256PublicKeyBytes + deviceGrantNonceBytes);
  if (RAND_bytes(sealed->data() + p256PublicKeyBytes, static_cast<int>(deviceGrantNonceBytes)) != 1) {
    return std::nullopt;
  }
  // A copy, not a span, because sealBox grows the vector that the nonce lies in and may move it.
  const std::vector<std::uint8_t> nonce(sealed->begin() + p256PublicKeyBytes, sealed->end());
  if (!sealBox(*key, nonce, plaintext, *sealed)) return std::nullopt;
  return sealed;
}

HardwareKeyResult<DeviceGrantMaterial> deviceGrantOpen(std::span<const std::uint8_t> sealed, HardwareKeyStore& keys,
                                                       std::span<const std::uint8_t> handle,
                                                       const PolicyContext& context) {
  constexpr auto refused = HardwareKeyFailure::refused;
  if (sealed.size() <= p256PublicKeyBytes) return refused;
  const auto ephemeralPublic = sealed.first(p256PublicKeyBytes);
  if (!publicKeyFrom(ephemeralPublic)) return refused;
  auto shared = keys.agree(handle, ephemeralPublic, context);
  if (!shared) return shared.failure();
  auto key = deviceGrantSealKey(shared->span(), ephemeralPublic);
  if (!key) return refused;
  auto plaintext = openBox(*key, sealed.subspan(p256PublicKeyBytes));
  if (!plaintext) return refused;
  // The reader takes its own copy, which is wiped as soon as it has been read.
  std::optional<std::vector<std::uint8_t>> copy(std::in_place, plaintext->data(),
                                                plaintext->data() + plaintext->size());
  auto material = readDeviceGrantPlaintext(copy);
  wipeBytes(copy->data(), copy->size());
  if (!material) return refused;
  return std::move(*material);
}

}  // namespace qlm
