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
// Five tag bytes plus two make 7, the offset at which the marshalled public part starts.
constexpr std::size_t headerBytes = sizeof representationTag + 2;  // + purpose, bound
constexpr std::size_t coordinateBytes = 32;
// Hashed in front of the finger state, so the auth value differs from a plain SHA-256 of that
// state. Changing it would lock out existing bound keys.
constexpr char authLabel[] = "QLM-TPM-KEY-AUTH-V1";

// ESAPI allocates its output structures itself, and they have to go back through Esys_Free.
template <class T>
struct EsysFree {
  void operator()(T* value) const { Esys_Free(value); }
};
template <class T>
using EsysPtr = std::unique_ptr<T, EsysFree<T>>;

// The TPM derives the primary from its owner seed and this template, so the same template gives
// the same parent on every connection. Changing a field gives another parent, and blobs made
// earlier would no longer load. Restricted plus decrypt makes it a storage key, which is why it
// needs a symmetric cipher to wrap its children.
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

// No symmetric cipher, since these keys are not parents. Each key gets either the sign or the
// decrypt attribute, so the TPM itself refuses to use it for the other purpose.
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
    // Fixed into the key at creation; sign() has to ask for the same scheme and hash.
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
  // An empty auth is a valid result; nullopt is kept for a failed digest.
  if (!state) return auth;
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  unsigned int length = 0;
  const bool ok = digest && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(digest, authLabel, sizeof authLabel - 1) == 1 &&
                  EVP_DigestUpdate(digest, state->data(), state->size()) == 1 &&
                  EVP_DigestFinal_ex(digest, auth.buffer, &length) == 1;
  EVP_MD_CTX_free(digest);
  if (!ok) return std::nullopt;
  // SHA-256 gives 32 bytes, the longest auth value the TPM takes for an object whose name
  // algorithm is SHA-256.
  auth.size = static_cast<UINT16>(length);
  return auth;
}

// Right-aligns a big-endian number in 32 bytes. With 31 bytes one zero goes in front and the copy
// starts at to + 1; with 33 the first input byte is dropped.
void copyPadded(const std::uint8_t* from, std::size_t size, std::uint8_t* to) {
  const std::size_t used = std::min(size, coordinateBytes);
  std::memset(to, 0, coordinateBytes - used);
  std::memcpy(to + coordinateBytes - used, from + size - used, used);
}

// The uncompressed point form: 0x04, then x, then y, 65 bytes in all.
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

// Reads back what createKey() writes; the two must change together. The size test comes first and
// demands more than the 7 header bytes, so reading the bytes at index 5 and 6 stays in range.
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
  // Each call moves offset past what it read. It must end exactly at the size, so a blob with
  // trailing bytes is refused.
  if (Tss2_MU_TPM2B_PUBLIC_Unmarshal(bytes.data(), bytes.size(), &offset, &parsed.publicPart) != TSS2_RC_SUCCESS ||
      Tss2_MU_TPM2B_PRIVATE_Unmarshal(bytes.data(), bytes.size(), &offset, &parsed.privatePart) != TSS2_RC_SUCCESS ||
      offset != bytes.size()) {
    return std::nullopt;
  }
  return parsed;
}

// The TPM returns r and s as separate numbers; callers get them as one DER-encoded ECDSA
// signature.
std::optional<std::vector<std::uint8_t>> derOf(const TPMS_SIGNATURE_ECC& ecdsa) {
  ECDSA_SIG* signature = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(ecdsa.signatureR.buffer, ecdsa.signatureR.size, nullptr);
  BIGNUM* s = BN_bin2bn(ecdsa.signatureS.buffer, ecdsa.signatureS.size, nullptr);
  // A successful set0 hands r and s over to the signature. Until then they are freed one by one,
  // afterwards with the signature.
  if (!signature || !r || !s || ECDSA_SIG_set0(signature, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(signature);
    return std::nullopt;
  }
  // Starting from null makes OpenSSL allocate the buffer, which is freed after the copy.
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(signature, &der);
  ECDSA_SIG_free(signature);
  if (length <= 0) return std::nullopt;
  std::vector<std::uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}
}  // namespace

std::string tpmDefaultTcti() {
#if QLM_TEST_DEVICES
  if (const char* value = std::getenv("QLM_TEST_TPM_TCTI"); value && *value) return value;
#endif
  return "device:/dev/tpmrm0";
}

bool tpmUnreachable(std::uint32_t rc) {
  if (rc == TSS2_RC_SUCCESS) return false;
  if ((rc & TSS2_RC_LAYER_MASK) != TSS2_TPM_RC_LAYER) {
    // Below the TPM (the TCTI, ESAPI): the connection, unless what we gave can never be sent.
    const auto base = rc & ~TSS2_RC_LAYER_MASK;
    return base != TSS2_BASE_RC_BAD_VALUE && base != TSS2_BASE_RC_BAD_SIZE;
  }
  // A handle of ours that the TPM no longer holds (the storage key, the
  // session, the key just loaded): it was reset under the connection.
  if ((rc & (TPM2_RC_FMT1 | 0x3f)) == TPM2_RC_HANDLE) return true;
  if (rc & TPM2_RC_FMT1) return false;                   // about this command's key, session or parameters
  if ((rc & TPM2_RC_WARN) == TPM2_RC_WARN) return true;  // retry, testing, yielded, memory, lockout...
  switch (rc) {
    case TPM2_RC_INITIALIZE:  // restarted, not started up again yet
    case TPM2_RC_FAILURE:
    case TPM2_RC_REBOOT:
    case TPM2_RC_NEEDS_TEST:
    case TPM2_RC_UPGRADE: return true;
    default: return false;
  }
}

// One connection to the TPM, the loaded storage primary key and a salted
// HMAC session that authorizes every use of a key.
struct TpmKeyStore::Session {
  ~Session() {
    if (context) {
      dropAuthSession();
      if (primary != ESYS_TR_NONE) Esys_FlushContext(context, primary);
      Esys_Finalize(&context);
    }
    if (tcti) Tss2_TctiLdr_Finalize(&tcti);
  }

  // To be called once on a new Session. On failure it leaves what it had opened to the destructor.
  bool open(const std::string& configuration) {
    if (Tss2_TctiLdr_Initialize(configuration.c_str(), &tcti) != TSS2_RC_SUCCESS) return false;
    if (Esys_Initialize(&context, tcti, nullptr) != TSS2_RC_SUCCESS) return false;
    const auto started = Esys_Startup(context, TPM2_SU_CLEAR);
    // TPM2_RC_INITIALIZE means the TPM was started earlier, the normal case on a running system.
    if (started != TSS2_RC_SUCCESS && started != TPM2_RC_INITIALIZE) return false;
    // Left empty, so the primary has no auth value and load() can use it without setting one.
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

  // The session for the next command, with the parameter encryption it asks
  // for: `decrypt` hides the command's first parameter, `encrypt` the
  // response's. Salted with the storage primary, so its key comes from a
  // secret only this TPM can read; an auth value never crosses the bus, only
  // HMACs made with it. Kept across commands; dropped after a failure.
  TSS2_RC secured(bool decrypt, bool encrypt, ESYS_TR& session) {
    if (authSession == ESYS_TR_NONE) {
      TPMT_SYM_DEF symmetric{};
      symmetric.algorithm = TPM2_ALG_AES;
      symmetric.keyBits.aes = 128;
      symmetric.mode.aes = TPM2_ALG_CFB;
      const auto rc = Esys_StartAuthSession(context, primary, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE, ESYS_TR_NONE,
                                            nullptr, TPM2_SE_HMAC, &symmetric, TPM2_ALG_SHA256, &authSession);
      if (rc != TSS2_RC_SUCCESS) {
        authSession = ESYS_TR_NONE;
        return rc;
      }
    }
    TPMA_SESSION attributes = TPMA_SESSION_CONTINUESESSION;
    if (decrypt) attributes |= TPMA_SESSION_DECRYPT;
    if (encrypt) attributes |= TPMA_SESSION_ENCRYPT;
    const auto rc = Esys_TRSess_SetAttributes(context, authSession, attributes, 0xff);
    if (rc == TSS2_RC_SUCCESS) session = authSession;
    return rc;
  }

  void dropAuthSession() {
    if (authSession != ESYS_TR_NONE) Esys_FlushContext(context, authSession);
    authSession = ESYS_TR_NONE;
  }

  // Loads the key for one use; flushed by the caller.
  TSS2_RC load(const Parsed& key, const TPM2B_AUTH& auth, ESYS_TR& handle) {
    ESYS_TR session = ESYS_TR_NONE;
    auto rc = secured(false, false, session);
    if (rc != TSS2_RC_SUCCESS) return rc;
    rc = Esys_Load(context, primary, session, ESYS_TR_NONE, ESYS_TR_NONE, &key.privatePart, &key.publicPart, &handle);
    if (rc != TSS2_RC_SUCCESS) return rc;
    rc = Esys_TR_SetAuth(context, handle, &auth);
    if (rc != TSS2_RC_SUCCESS) Esys_FlushContext(context, handle);
    return rc;
  }

  TSS2_TCTI_CONTEXT* tcti = nullptr;
  ESYS_CONTEXT* context = nullptr;
  ESYS_TR primary = ESYS_TR_NONE;
  ESYS_TR authSession = ESYS_TR_NONE;
};

TpmKeyStore::TpmKeyStore(std::optional<std::string> tcti) : tcti_(tcti ? *tcti : tpmDefaultTcti()) {
  // tpm2-tss writes its own lines to stderr (a machine without a TPM is not
  // an error here); our diagnostics are "[qlm] " lines. An explicit setting wins.
  setenv("TSS2_LOG", "all+NONE", 0);
}
TpmKeyStore::~TpmKeyStore() = default;

// What a failed command says. A TPM that could not be reached is connected
// to afresh on the next call (it may have restarted); after a refusal only
// the auth session starts again.
HardwareKeyFailure TpmKeyStore::failed(std::uint32_t rc) {
  if (tpmUnreachable(rc)) {
    session_.reset();
    return HardwareKeyFailure::unreachable;
  }
  if (session_) session_->dropAuthSession();
  return HardwareKeyFailure::refused;
}

// The caller must hold mutex_. Only a fully opened session is stored, so a failed attempt is tried
// afresh on the next call.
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

// An open session does not prove that the TPM still answers, so one random byte is fetched as a
// round trip.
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
  ESYS_TR secured = ESYS_TR_NONE;
  // The new key's auth value travels in the command's first parameter: encrypted.
  if (const auto rc = session->secured(true, false, secured); rc != TSS2_RC_SUCCESS) {
    failed(rc);
    return std::nullopt;
  }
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
  const auto rc = Esys_Create(session->context, session->primary, secured, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &in,
                              &outside, &pcrs, &outPrivate, &outPublic, &creation, &hash, &ticket);
  wipeBytes(&sensitive, sizeof sensitive);
  wipeBytes(&*auth, sizeof *auth);
  EsysPtr<TPM2B_PRIVATE> privatePart(outPrivate);
  EsysPtr<TPM2B_PUBLIC> publicPart(outPublic);
  Esys_Free(creation);
  Esys_Free(hash);
  Esys_Free(ticket);
  if (rc != TSS2_RC_SUCCESS) {
    failed(rc);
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
  // Matches the empty auth createKey() gave an unbound key.
  if (!key.bound) return TPM2B_AUTH{};
  auto state = context.evaluatedPolicyDomainState();
  if (!state) return std::nullopt;
  // Derived again from the state seen at the prompt. If the fingers changed since creation, this
  // gives another value and the TPM refuses the key.
  return authValue(state);
}
}  // namespace

HardwareKeyResult<std::vector<std::uint8_t>> TpmKeyStore::sign(std::span<const std::uint8_t> representation,
                                                               std::span<const std::uint8_t> message,
                                                               const PolicyContext& context) {
  constexpr auto refused = HardwareKeyFailure::refused;
  auto key = parseRepresentation(representation);
  if (!key || key->purpose != HardwareKeyPurpose::signing) return refused;
  auto auth = authForUse(*key, context);
  if (!auth) return refused;
  TPM2B_DIGEST digest{};
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), digest.buffer, &length, EVP_sha256(), nullptr) != 1) return refused;
  digest.size = static_cast<UINT16>(length);
  std::lock_guard lock(mutex_);
  auto* session = ready();
  if (!session) return HardwareKeyFailure::unreachable;
  ESYS_TR handle = ESYS_TR_NONE;
  auto rc = session->load(*key, *auth, handle);
  wipeBytes(&*auth, sizeof *auth);
  if (rc != TSS2_RC_SUCCESS) return failed(rc);
  TPMT_SIG_SCHEME scheme{};
  scheme.scheme = TPM2_ALG_ECDSA;
  scheme.details.ecdsa.hashAlg = TPM2_ALG_SHA256;
  TPMT_TK_HASHCHECK validation{};
  validation.tag = TPM2_ST_HASHCHECK;
  validation.hierarchy = TPM2_RH_NULL;
  TPMT_SIGNATURE* signature = nullptr;
  ESYS_TR secured = ESYS_TR_NONE;
  // A signature is not a TPM2B, so only the command side is encrypted.
  rc = session->secured(true, false, secured);
  if (rc == TSS2_RC_SUCCESS) {
    rc = Esys_Sign(session->context, handle, secured, ESYS_TR_NONE, ESYS_TR_NONE, &digest, &scheme, &validation,
                   &signature);
  }
  Esys_FlushContext(session->context, handle);
  EsysPtr<TPMT_SIGNATURE> owned(signature);
  if (rc != TSS2_RC_SUCCESS) return failed(rc);
  if (signature->sigAlg != TPM2_ALG_ECDSA) return refused;
  auto der = derOf(signature->signature.ecdsa);
  if (!der) return refused;
  return std::move(*der);
}

HardwareKeyResult<SecretBytes> TpmKeyStore::agree(std::span<const std::uint8_t> representation,
                                                  std::span<const std::uint8_t> peerPublicKey,
                                                  const PolicyContext& context) {
  constexpr auto refused = HardwareKeyFailure::refused;
  auto key = parseRepresentation(representation);
  if (!key || key->purpose != HardwareKeyPurpose::keyAgreement) return refused;
  if (peerPublicKey.size() != p256PublicKeyBytes || peerPublicKey[0] != 0x04) return refused;
  auto auth = authForUse(*key, context);
  if (!auth) return refused;
  TPM2B_ECC_POINT peer{};
  peer.point.x.size = coordinateBytes;
  std::memcpy(peer.point.x.buffer, peerPublicKey.data() + 1, coordinateBytes);
  peer.point.y.size = coordinateBytes;
  std::memcpy(peer.point.y.buffer, peerPublicKey.data() + 1 + coordinateBytes, coordinateBytes);
  std::lock_guard lock(mutex_);
  auto* session = ready();
  if (!session) return HardwareKeyFailure::unreachable;
  ESYS_TR handle = ESYS_TR_NONE;
  auto rc = session->load(*key, *auth, handle);
  wipeBytes(&*auth, sizeof *auth);
  if (rc != TSS2_RC_SUCCESS) return failed(rc);
  TPM2B_ECC_POINT* shared = nullptr;
  ESYS_TR secured = ESYS_TR_NONE;
  // The shared point is the grant's key material: it crosses the bus encrypted.
  rc = session->secured(true, true, secured);
  if (rc == TSS2_RC_SUCCESS) {
    rc = Esys_ECDH_ZGen(session->context, handle, secured, ESYS_TR_NONE, ESYS_TR_NONE, &peer, &shared);
  }
  Esys_FlushContext(session->context, handle);
  if (rc != TSS2_RC_SUCCESS || !shared) {
    Esys_Free(shared);
    return rc != TSS2_RC_SUCCESS ? failed(rc) : refused;
  }
  SecretBytes secret(coordinateBytes);
  copyPadded(shared->point.x.buffer, shared->point.x.size, secret.data());
  wipeBytes(shared, sizeof *shared);
  Esys_Free(shared);
  return secret;
}

}  // namespace qlm::linux_keys
