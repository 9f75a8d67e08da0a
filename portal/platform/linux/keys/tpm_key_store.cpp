#include "portal/platform/linux/keys/tpm_key_store.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_tctildr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qlm::linux_keys {

namespace {
constexpr std::uint8_t representationTag[] = {'Q', 'T', 'P', 'M', 1};
constexpr std::size_t headerBytes = sizeof representationTag + 2;  // + purpose, bound
constexpr std::size_t coordinateBytes = 32;
constexpr char authLabel[] = "QLM-TPM-KEY-AUTH-V1";

template <class T>
struct EsysFree {
  void operator()(T* value) const { Esys_Free(value); }
};
template <class T>
using EsysPtr = std::unique_ptr<T, EsysFree<T>>;

TPM2B_PUBLIC primaryTemplate() {
  TPM2B_PUBLIC in{};
  auto& area = in.publicArea;
  area.type = TPM2_ALG_ECC;
  area.nameAlg = TPM2_ALG_SHA256;
  area.objectAttributes = TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT | TPMA_OBJECT_FIXEDTPM |
                          TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN | TPMA_OBJECT_USERWITHAUTH |
                          TPMA_OBJECT_NODA;
  auto& ecc = area.parameters.eccDetail;
  ecc.symmetric.algorithm = TPM2_ALG_AES;
  ecc.symmetric.keyBits.aes = 128;
  ecc.symmetric.mode.aes = TPM2_ALG_CFB;
  ecc.scheme.scheme = TPM2_ALG_NULL;
  ecc.curveID = TPM2_ECC_NIST_P256;
  ecc.kdf.scheme = TPM2_ALG_NULL;
  return in;
}

TPM2B_PUBLIC keyTemplate(HardwareKeyPurpose purpose) {
  TPM2B_PUBLIC in{};
  auto& area = in.publicArea;
  area.type = TPM2_ALG_ECC;
  area.nameAlg = TPM2_ALG_SHA256;
  // Never leaves this TPM, made inside it, and a wrong auth value never counts towards a lockout.
  area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN |
                          TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_NODA;
  auto& ecc = area.parameters.eccDetail;
  ecc.symmetric.algorithm = TPM2_ALG_NULL;
  ecc.curveID = TPM2_ECC_NIST_P256;
  ecc.kdf.scheme = TPM2_ALG_NULL;
  if (purpose == HardwareKeyPurpose::signing) {
    area.objectAttributes |= TPMA_OBJECT_SIGN_ENCRYPT;
    ecc.scheme.scheme = TPM2_ALG_ECDSA;
    ecc.scheme.details.ecdsa.hashAlg = TPM2_ALG_SHA256;
  } else {
    area.objectAttributes |= TPMA_OBJECT_DECRYPT;
    ecc.scheme.scheme = TPM2_ALG_NULL;
  }
  return in;
}

// The key's auth value: a digest of the enrolled-finger state it is bound to,
// so a changed set cannot use it. Empty for keys bound to nothing.
std::optional<TPM2B_AUTH> authValue(const std::optional<std::vector<std::uint8_t>>& state) {
  TPM2B_AUTH auth{};
  if (!state) return auth;
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  unsigned int length = 0;
  const bool ok = digest && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(digest, authLabel, sizeof authLabel - 1) == 1 &&
                  EVP_DigestUpdate(digest, state->data(), state->size()) == 1 &&
                  EVP_DigestFinal_ex(digest, auth.buffer, &length) == 1;
  EVP_MD_CTX_free(digest);
  if (!ok) return std::nullopt;
  auth.size = static_cast<UINT16>(length);
  return auth;
}

void copyPadded(const std::uint8_t* from, std::size_t size, std::uint8_t* to) {
  const std::size_t used = std::min(size, coordinateBytes);
  std::memset(to, 0, coordinateBytes - used);
  std::memcpy(to + coordinateBytes - used, from + size - used, used);
}

std::vector<std::uint8_t> x963Of(const TPMS_ECC_POINT& point) {
  std::vector<std::uint8_t> out(1 + 2 * coordinateBytes);
  out[0] = 0x04;
  copyPadded(point.x.buffer, point.x.size, out.data() + 1);
  copyPadded(point.y.buffer, point.y.size, out.data() + 1 + coordinateBytes);
  return out;
}

struct Parsed {
  HardwareKeyPurpose purpose;
  bool bound;
  TPM2B_PUBLIC publicPart;
  TPM2B_PRIVATE privatePart;
};

std::optional<Parsed> parseRepresentation(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= headerBytes ||
      !std::equal(std::begin(representationTag), std::end(representationTag), bytes.begin())) {
    return std::nullopt;
  }
  Parsed parsed{};
  const auto purpose = bytes[sizeof representationTag];
  const auto bound = bytes[sizeof representationTag + 1];
  if (purpose > 1 || bound > 1) return std::nullopt;
  parsed.purpose = purpose == 0 ? HardwareKeyPurpose::signing : HardwareKeyPurpose::keyAgreement;
  parsed.bound = bound == 1;
  size_t offset = headerBytes;
  if (Tss2_MU_TPM2B_PUBLIC_Unmarshal(bytes.data(), bytes.size(), &offset, &parsed.publicPart) != TSS2_RC_SUCCESS ||
      Tss2_MU_TPM2B_PRIVATE_Unmarshal(bytes.data(), bytes.size(), &offset, &parsed.privatePart) != TSS2_RC_SUCCESS ||
      offset != bytes.size()) {
    return std::nullopt;
  }
  return parsed;
}

std::optional<std::vector<std::uint8_t>> derOf(const TPMS_SIGNATURE_ECC& ecdsa) {
  ECDSA_SIG* signature = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(ecdsa.signatureR.buffer, ecdsa.signatureR.size, nullptr);
  BIGNUM* s = BN_bin2bn(ecdsa.signatureS.buffer, ecdsa.signatureS.size, nullptr);
  if (!signature || !r || !s || ECDSA_SIG_set0(signature, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(signature);
    return std::nullopt;
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(signature, &der);
  ECDSA_SIG_free(signature);
  if (length <= 0) return std::nullopt;
  std::vector<std::uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}
}  // namespace

std::string tpmTctiFromEnvironment() {
  for (const char* name : {"TPM2TOOLS_TCTI", "TCTI"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "device:/dev/tpmrm0";
}

// One connection to the TPM and the loaded storage primary key.
struct TpmKeyStore::Session {
  ~Session() {
    if (context) {
      if (primary != ESYS_TR_NONE) Esys_FlushContext(context, primary);
      Esys_Finalize(&context);
    }
    if (tcti) Tss2_TctiLdr_Finalize(&tcti);
  }

  bool open(const std::string& configuration) {
    if (Tss2_TctiLdr_Initialize(configuration.c_str(), &tcti) != TSS2_RC_SUCCESS) return false;
    if (Esys_Initialize(&context, tcti, nullptr) != TSS2_RC_SUCCESS) return false;
    const auto started = Esys_Startup(context, TPM2_SU_CLEAR);
    if (started != TSS2_RC_SUCCESS && started != TPM2_RC_INITIALIZE) return false;
    TPM2B_SENSITIVE_CREATE sensitive{};
    auto in = primaryTemplate();
    TPM2B_DATA outside{};
    TPML_PCR_SELECTION pcrs{};
    TPM2B_PUBLIC* outPublic = nullptr;
    TPM2B_CREATION_DATA* creation = nullptr;
    TPM2B_DIGEST* hash = nullptr;
    TPMT_TK_CREATION* ticket = nullptr;
    const auto rc =
        Esys_CreatePrimary(context, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &in,
                           &outside, &pcrs, &primary, &outPublic, &creation, &hash, &ticket);
    Esys_Free(outPublic);
    Esys_Free(creation);
    Esys_Free(hash);
    Esys_Free(ticket);
    if (rc != TSS2_RC_SUCCESS) primary = ESYS_TR_NONE;
    return rc == TSS2_RC_SUCCESS;
  }

  // Loads the key for one use; flushed by the caller.
  std::optional<ESYS_TR> load(const Parsed& key, const TPM2B_AUTH& auth) {
    ESYS_TR handle = ESYS_TR_NONE;
    if (Esys_Load(context, primary, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &key.privatePart, &key.publicPart,
                  &handle) != TSS2_RC_SUCCESS) {
      return std::nullopt;
    }
    if (Esys_TR_SetAuth(context, handle, &auth) != TSS2_RC_SUCCESS) {
      Esys_FlushContext(context, handle);
      return std::nullopt;
    }
    return handle;
  }

  TSS2_TCTI_CONTEXT* tcti = nullptr;
  ESYS_CONTEXT* context = nullptr;
  ESYS_TR primary = ESYS_TR_NONE;
};

TpmKeyStore::TpmKeyStore(std::optional<std::string> tcti) : tcti_(tcti ? *tcti : tpmTctiFromEnvironment()) {
  // tpm2-tss writes its own lines to stderr (a machine without a TPM is not
  // an error here); our diagnostics are "[qlm] " lines. An explicit setting wins.
  setenv("TSS2_LOG", "all+NONE", 0);
}
TpmKeyStore::~TpmKeyStore() = default;

// A failure below the TPM itself (the connection, the TCTI): the next call connects again.
void TpmKeyStore::dropIfGone(std::uint32_t rc) {
  const auto layer = rc & TSS2_RC_LAYER_MASK;
  if (rc != TSS2_RC_SUCCESS && layer != TSS2_TPM_RC_LAYER) session_.reset();
}

TpmKeyStore::Session* TpmKeyStore::ready() {
  if (session_) return session_.get();
  auto fresh = std::make_unique<Session>();
  if (!fresh->open(tcti_)) return nullptr;
  session_ = std::move(fresh);
  return session_.get();
}

std::optional<std::string> tpmDeviceOfTcti(const std::string& tcti) {
  if (tcti == "device") return "/dev/tpmrm0";
  if (!tcti.starts_with("device:")) return std::nullopt;
  std::string path = tcti.substr(std::string_view("device:").size());
  if (path.empty()) return "/dev/tpmrm0";
  return path;
}

bool tpmDeviceDenied(const std::string& tcti) {
  const auto device = tpmDeviceOfTcti(tcti);
  if (!device || ::access(device->c_str(), F_OK) != 0) return false;
  return ::access(device->c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

HardwareKeyReach TpmKeyStore::reach() {
  if (isAvailable()) return HardwareKeyReach::reachable;
  return tpmDeviceDenied(tcti_) ? HardwareKeyReach::denied : HardwareKeyReach::absent;
}

bool TpmKeyStore::isAvailable() {
  std::lock_guard lock(mutex_);
  auto* session = ready();
  if (!session) return false;
  TPM2B_DIGEST* random = nullptr;
  // A TPM that went away since the last call: drop the session, ask again next time.
  if (Esys_GetRandom(session->context, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, 1, &random) != TSS2_RC_SUCCESS) {
    session_.reset();
    return false;
  }
  Esys_Free(random);
  return true;
}

std::optional<HardwareKey> TpmKeyStore::createKey(HardwareKeyPurpose purpose, const HardwareKeyAccess& access) {
  std::lock_guard lock(mutex_);
  auto* session = ready();
  auto auth = authValue(access.boundDomainState);
  if (!session || !auth) return std::nullopt;
  TPM2B_SENSITIVE_CREATE sensitive{};
  sensitive.sensitive.userAuth = *auth;
  auto in = keyTemplate(purpose);
  TPM2B_DATA outside{};
  TPML_PCR_SELECTION pcrs{};
  TPM2B_PRIVATE* outPrivate = nullptr;
  TPM2B_PUBLIC* outPublic = nullptr;
  TPM2B_CREATION_DATA* creation = nullptr;
  TPM2B_DIGEST* hash = nullptr;
  TPMT_TK_CREATION* ticket = nullptr;
  const auto rc = Esys_Create(session->context, session->primary, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE,
                              &sensitive, &in, &outside, &pcrs, &outPrivate, &outPublic, &creation, &hash, &ticket);
  wipeBytes(&sensitive, sizeof sensitive);
  wipeBytes(&*auth, sizeof *auth);
  EsysPtr<TPM2B_PRIVATE> privatePart(outPrivate);
  EsysPtr<TPM2B_PUBLIC> publicPart(outPublic);
  Esys_Free(creation);
  Esys_Free(hash);
  Esys_Free(ticket);
  if (rc != TSS2_RC_SUCCESS) {
    dropIfGone(rc);
    return std::nullopt;
  }
  HardwareKey key;
  key.publicKey = x963Of(publicPart->publicArea.unique.ecc);
  key.dataRepresentation.assign(std::begin(representationTag), std::end(representationTag));
  key.dataRepresentation.push_back(purpose == HardwareKeyPurpose::signing ? 0 : 1);
  key.dataRepresentation.push_back(access.boundDomainState ? 1 : 0);
  std::vector<std::uint8_t> blob(sizeof(TPM2B_PUBLIC) + sizeof(TPM2B_PRIVATE));
  size_t offset = 0;
  if (Tss2_MU_TPM2B_PUBLIC_Marshal(publicPart.get(), blob.data(), blob.size(), &offset) != TSS2_RC_SUCCESS ||
      Tss2_MU_TPM2B_PRIVATE_Marshal(privatePart.get(), blob.data(), blob.size(), &offset) != TSS2_RC_SUCCESS) {
    return std::nullopt;
  }
  key.dataRepresentation.insert(key.dataRepresentation.end(), blob.begin(), blob.begin() + static_cast<long>(offset));
  return key;
}

namespace {
// The process's own gate: no key is used without a passed prompt; a bound key
// also needs the enrolled set it was bound to.
std::optional<TPM2B_AUTH> authForUse(const Parsed& key, const PolicyContext& context) {
  if (!context.hasPassed()) return std::nullopt;
  if (!key.bound) return TPM2B_AUTH{};
  auto state = context.evaluatedPolicyDomainState();
  if (!state) return std::nullopt;
  return authValue(state);
}
}  // namespace

std::optional<std::vector<std::uint8_t>> TpmKeyStore::sign(std::span<const std::uint8_t> representation,
                                                           std::span<const std::uint8_t> message,
                                                           const PolicyContext& context) {
  auto key = parseRepresentation(representation);
  if (!key || key->purpose != HardwareKeyPurpose::signing) return std::nullopt;
  auto auth = authForUse(*key, context);
  if (!auth) return std::nullopt;
  TPM2B_DIGEST digest{};
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), digest.buffer, &length, EVP_sha256(), nullptr) != 1) {
    return std::nullopt;
  }
  digest.size = static_cast<UINT16>(length);
  std::lock_guard lock(mutex_);
  auto* session = ready();
  if (!session) return std::nullopt;
  auto handle = session->load(*key, *auth);
  wipeBytes(&*auth, sizeof *auth);
  if (!handle) return std::nullopt;
  TPMT_SIG_SCHEME scheme{};
  scheme.scheme = TPM2_ALG_ECDSA;
  scheme.details.ecdsa.hashAlg = TPM2_ALG_SHA256;
  TPMT_TK_HASHCHECK validation{};
  validation.tag = TPM2_ST_HASHCHECK;
  validation.hierarchy = TPM2_RH_NULL;
  TPMT_SIGNATURE* signature = nullptr;
  const auto rc = Esys_Sign(session->context, *handle, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &digest, &scheme,
                            &validation, &signature);
  Esys_FlushContext(session->context, *handle);
  EsysPtr<TPMT_SIGNATURE> owned(signature);
  dropIfGone(rc);
  if (rc != TSS2_RC_SUCCESS || signature->sigAlg != TPM2_ALG_ECDSA) return std::nullopt;
  return derOf(signature->signature.ecdsa);
}

std::optional<SecretBytes> TpmKeyStore::agree(std::span<const std::uint8_t> representation,
                                              std::span<const std::uint8_t> peerPublicKey,
                                              const PolicyContext& context) {
  auto key = parseRepresentation(representation);
  if (!key || key->purpose != HardwareKeyPurpose::keyAgreement) return std::nullopt;
  if (peerPublicKey.size() != p256PublicKeyBytes || peerPublicKey[0] != 0x04) return std::nullopt;
  auto auth = authForUse(*key, context);
  if (!auth) return std::nullopt;
  TPM2B_ECC_POINT peer{};
  peer.point.x.size = coordinateBytes;
  std::memcpy(peer.point.x.buffer, peerPublicKey.data() + 1, coordinateBytes);
  peer.point.y.size = coordinateBytes;
  std::memcpy(peer.point.y.buffer, peerPublicKey.data() + 1 + coordinateBytes, coordinateBytes);
  std::lock_guard lock(mutex_);
  auto* session = ready();
  if (!session) return std::nullopt;
  auto handle = session->load(*key, *auth);
  wipeBytes(&*auth, sizeof *auth);
  if (!handle) return std::nullopt;
  TPM2B_ECC_POINT* shared = nullptr;
  const auto rc =
      Esys_ECDH_ZGen(session->context, *handle, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &peer, &shared);
  Esys_FlushContext(session->context, *handle);
  dropIfGone(rc);
  if (rc != TSS2_RC_SUCCESS || !shared) {
    Esys_Free(shared);
    return std::nullopt;
  }
  SecretBytes secret(coordinateBytes);
  copyPadded(shared->point.x.buffer, shared->point.x.size, secret.data());
  wipeBytes(shared, sizeof *shared);
  Esys_Free(shared);
  return secret;
}

}  // namespace qlm::linux_keys
