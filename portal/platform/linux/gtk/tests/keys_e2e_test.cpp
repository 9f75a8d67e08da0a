// The device keys on real components: a throw-away swtpm, the session's
// gnome-keyring, a stand-in fprintd on the test bus and PAM under
// pam_wrapper. Signatures are checked with the openssl command and keyring
// items read back with secret-tool.
#include "portal/grant/device_grant_answers.hpp"
#include "portal/grant/device_grant_storage.hpp"
#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"
#include "portal/platform/linux/gtk/tests/fprintd_standin.hpp"
#include "portal/platform/linux/gtk/tests/swtpm.hpp"
#include "portal/grant/device_grant_records.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/keys/secret_service_keychain.hpp"
#include "portal/platform/linux/keys/tpm_key_store.hpp"
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/staff_device_keychain.hpp"

#include <gtk/gtk.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

namespace qlm::gtk::test {
namespace {

using linux_keys::SecretServiceKeychain;
using linux_keys::TpmKeyStore;
// The message signed throughout these tests, kept as bytes because the store signs bytes and
// openssl reads the same bytes back from a file.
const std::vector<std::uint8_t> challenge = [] {
  std::string text = "QLM-STAFF-DEVICE-KEY-SIGNIN-V1\nnonce=91ab";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}();
// Two enrolled-set states that differ in their single byte. A key bound to one must not sign for a
// context that reports the other.
const std::vector<std::uint8_t> fingersA{'A'};
const std::vector<std::uint8_t> fingersB{'B'};

// A context whose prompt passed, with the enrolled set it saw.
class PassedContext : public PolicyContext {
 public:
  // Passed is the default, so a test can hand the context straight to sign without running a
  // prompt. With false it models a prompt that has not been passed.
  explicit PassedContext(std::optional<std::vector<std::uint8_t>> state, bool passed = true)
      : state_(std::move(state)), passed_(passed) {}
  PolicyCheck canEvaluatePolicy(AuthenticationPolicy) override { return {true, std::nullopt}; }
  void setLocalizedFallbackTitle(std::optional<std::string>) override {}
  // Replies before it returns. The flag is set first because the reply may go on to sign at once,
  // and signing depends on hasPassed().
  void evaluatePolicy(AuthenticationPolicy, const std::string&, Once<PolicyOutcome> reply) override {
    passed_ = true;
    reply(std::nullopt);
  }
  std::optional<std::vector<std::uint8_t>> evaluatedPolicyDomainState() const override { return state_; }
  bool hasPassed() const override { return passed_; }

 private:
  std::optional<std::vector<std::uint8_t>> state_;
  bool passed_;
};

// Makes contexts that have not passed yet, so the code under test has to call evaluatePolicy
// before it can sign. Each context copies the state at the moment it is made: changing the state
// later affects later prompts, not contexts already handed out.
class PassingEvaluator : public PolicyEvaluator {
 public:
  std::shared_ptr<PolicyContext> makeContext() override { return std::make_shared<PassedContext>(state, false); }
  std::optional<std::vector<std::uint8_t>> state = fingersA;
};

std::string temporaryFolder() {
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal. The return copies the finished path into a string before the array goes
  // away.
  char pattern[] = "/tmp/qlm-keys-XXXXXX";
  return mkdtemp(pattern) ? pattern : "/tmp";
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The unnamed stream is closed at the end of this statement, so the bytes are on disk before a
  // caller starts a program that reads them. The explicit length keeps zero bytes.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The X9.63 point as a SubjectPublicKeyInfo (the fixed P-256 prefix), for openssl.
std::vector<std::uint8_t> subjectPublicKeyInfo(const std::vector<std::uint8_t>& x963) {
  // DER lengths are built into the prefix, so it fits only a 65-byte uncompressed point. A point
  // of another size would give a structure whose lengths do not match its content.
  std::vector<std::uint8_t> der{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
  der.insert(der.end(), x963.begin(), x963.end());
  return der;
}

// True only if openssl ran and reported success. A command that could not run also gives false, so
// a negative check means something only beside a positive one made with the same key.
bool opensslVerifies(const std::vector<std::uint8_t>& x963, const std::vector<std::uint8_t>& message,
                     const std::vector<std::uint8_t>& signature) {
  const auto folder = temporaryFolder();
  writeFile(folder + "/key.der", subjectPublicKeyInfo(x963));
  writeFile(folder + "/message", message);
  writeFile(folder + "/signature", signature);
  // openssl hashes the message itself and expects an ECDSA signature in DER form. A store that
  // signed the raw message, or returned the bare r and s values, would fail here.
  auto out = runProgram({"openssl", "dgst", "-sha256", "-verify", folder + "/key.der", "-keyform", "DER", "-signature",
                         folder + "/signature", folder + "/message"});
  std::filesystem::remove_all(folder);
  return out && out->find("Verified OK") != std::string::npos;
}

// Reads an item from a separate process by its two attributes, so the result does not depend on
// the keychain class under test. Empty when the tool gives no result, which is how the tests see
// that an item is gone.
std::optional<std::vector<std::uint8_t>> secretToolLookup(const std::string& service, const std::string& account) {
  auto out = runProgram({"secret-tool", "lookup", "service", service, "account", account});
  if (!out) return std::nullopt;
  return std::vector<std::uint8_t>(out->begin(), out->end());
}

// Runs a prompting operation on a work queue of its own and spins the main loop until it answers.
template <class Start>
StaffDeviceKeyAnswer onWorkQueue(Start start, const std::function<void()>& whileWaiting = {}) {
  auto queue = std::make_shared<SerialWorkQueue>("org.quellmoor.test");
  // The answer and the flag live on the heap, shared with the callback, because a reply may come
  // after the wait below has timed out and this function has returned.
  auto answer = std::make_shared<std::optional<StaffDeviceKeyAnswer>>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  queue->post([queue, start, answer, done]() mutable {
    start(queue, Once<StaffDeviceKeyAnswer>(
                     [answer, done](StaffDeviceKeyAnswer value) {
                       *answer = std::move(value);
                       // Set after the value is written, so a main thread that sees true also sees
                       // the complete answer.
                       done->store(true);
                     },
                     StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown)));
  });
  // The wait has to run the main loop, not block, because the GTK prompts are drawn and answered
  // on this thread. The hook runs at each poll, before the flag is read, so a test can act as the
  // user. This is EXPECT because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(spinUntil(
      [&] {
        if (whileWaiting) whileWaiting();
        return done->load();
      },
      20.0))
      << "no answer";
  // With no answer the caller gets an unknown refusal. The expectation above has already failed
  // the test by then, so a timeout cannot pass for a genuine refusal of that kind.
  return answer->value_or(StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown));
}

// Empty means the answer was not a refusal, so comparing with nullopt checks for success.
std::optional<std::string> refusalOf(const StaffDeviceKeyAnswer& answer) {
  if (auto refusal = answer.refusal()) return std::string(toRawValue(*refusal));
  return std::nullopt;
}
// Empty for a refusal, for a missing key and for a value that is not text. Tests that need to know
// which print refusalOf beside it.
std::optional<std::string> member(const StaffDeviceKeyAnswer& answer, const std::string& key) {
  if (!answer.body()) return std::nullopt;
  auto found = answer.body()->find(key);
  if (found == answer.body()->end()) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&found->second)) return *text;
  return std::nullopt;
}

// Gives each test its own software TPM, while the keyring belongs to the session and outlives the
// test. That is why items are cleared afterwards but the TPM needs no cleaning.
class KeysE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    if (!tpm.running()) GTEST_SKIP() << "swtpm did not start";
    if (!std::filesystem::exists("/usr/bin/secret-tool")) GTEST_SKIP() << "no secret-tool (libsecret-tools)";
  }
  void TearDown() override {
    // googletest runs TearDown after a failed or skipped test too, so some of these accounts may
    // not exist. Removing an absent item counts as success.
    for (auto account : {"key", "public", "sealed", "info", "declined"}) {
      StaffDeviceKeychain::remove(keychain, DeviceGrantKeychain::service, account);
    }
    GtkE2eTest::TearDown();
  }

  Swtpm tpm;
  SecretServiceKeychain keychain;
};

TEST(TpmReach, TheKernelsDeviceIsNamedByTheDeviceTcti) {
  EXPECT_EQ(linux_keys::tpmDeviceOfTcti("device:/dev/tpm0"), std::optional<std::string>("/dev/tpm0"));
  EXPECT_EQ(linux_keys::tpmDeviceOfTcti("device"), std::optional<std::string>("/dev/tpmrm0"));
  EXPECT_EQ(linux_keys::tpmDeviceOfTcti("device:"), std::optional<std::string>("/dev/tpmrm0"));
  EXPECT_EQ(linux_keys::tpmDeviceOfTcti("swtpm:host=127.0.0.1,port=2321"), std::nullopt);
}

// As on Debian, where /dev/tpmrm0 is 0660 tss:tss: a user outside the group
// is told so, unlike a computer without a TPM.
TEST(TpmReach, ADeviceThisAccountMayNotOpenIsDeniedAndAMissingOneAbsent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user in a child";
  char folder[] = "/tmp/qlm-tpm-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::chmod(folder, 0755);
  const std::string device = std::string(folder) + "/tpmrm0";
  std::ofstream(device).put('\0');
  ::chmod(device.c_str(), 0660);  // root:root, the tss group's stand-in
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    int code = 0;
    if (TpmKeyStore("device:" + device).reach() != HardwareKeyReach::denied) code |= 1;
    if (TpmKeyStore("device:" + std::string(folder) + "/none").reach() != HardwareKeyReach::absent) code |= 2;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the unreadable device was not denied; 2: a missing one was not absent";
  std::filesystem::remove_all(folder);
}

TEST_F(KeysE2e, ATpmSignatureVerifiesWithOpensslOnlyForThePassedPromptAndTheBoundFingers) {
  TpmKeyStore store(tpm.tcti());
  ASSERT_TRUE(store.isAvailable());
  // The key is bound to set A when it is made. The calls below change one condition at a time:
  // first the message, then the enrolled set, then the passed prompt.
  auto key = store.createKey(HardwareKeyPurpose::signing, {.boundDomainState = fingersA});
  ASSERT_TRUE(key);
  // An uncompressed P-256 point is one format byte and two 32-byte coordinates: 1 + 32 + 32 = 65.
  ASSERT_EQ(key->publicKey.size(), 65u);
  auto signature = store.sign(key->dataRepresentation, challenge, PassedContext(fingersA));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(opensslVerifies(key->publicKey, challenge, *signature));
  auto other = challenge;
  // Flips the lowest bit of the last byte, so the text ends in 91ac instead of 91ab. One changed
  // bit must be enough to fail the check.
  other.back() ^= 1;
  EXPECT_FALSE(opensslVerifies(key->publicKey, other, *signature)) << "the check itself can fail";
  EXPECT_FALSE(store.sign(key->dataRepresentation, challenge, PassedContext(fingersB)))
      << "another enrolled set: the TPM refuses the key's auth value";
  EXPECT_FALSE(store.sign(key->dataRepresentation, challenge, PassedContext(fingersA, false))) << "no passed prompt";
}

bool contains(const std::vector<unsigned char>& haystack, std::span<const std::uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// What the store hands the TPM as a key's auth value for an enrolled set.
std::vector<std::uint8_t> tpmAuthFor(const std::vector<std::uint8_t>& state) {
  std::string text = "QLM-TPM-KEY-AUTH-V1";
  text.append(state.begin(), state.end());
  std::vector<std::uint8_t> digest(32);
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// The ECDH secret computed in software from the other side's private key.
std::vector<std::uint8_t> softwareAgreement(EVP_PKEY* own, const std::vector<std::uint8_t>& peerX963) {
  EVP_PKEY* peer = nullptr;
  EVP_PKEY_CTX* make = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                         OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                                           const_cast<std::uint8_t*>(peerX963.data()), peerX963.size()),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY_fromdata_init(make);
  EVP_PKEY_fromdata(make, &peer, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(make);
  std::vector<std::uint8_t> secret(32);
  std::size_t length = secret.size();
  EVP_PKEY_CTX* derive = EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr);
  const bool ok = peer && derive && EVP_PKEY_derive_init(derive) == 1 && EVP_PKEY_derive_set_peer(derive, peer) == 1 &&
                  EVP_PKEY_derive(derive, secret.data(), &length) == 1;
  EVP_PKEY_CTX_free(derive);
  EVP_PKEY_free(peer);
  if (!ok) secret.clear();
  return secret;
}

// swtpm's own record of its socket is the TPM bus here: a key's auth value
// and the agreed secret must never be on it, while public data is.
TEST_F(KeysE2e, NeitherAKeysAuthValueNorTheAgreedSecretCrossesTheTpmBusInTheClear) {
  Swtpm wire(true);
  ASSERT_TRUE(wire.running());
  TpmKeyStore store(wire.tcti());
  auto signing = store.createKey(HardwareKeyPurpose::signing, {.boundDomainState = fingersA});
  ASSERT_TRUE(signing);
  auto signature = store.sign(signing->dataRepresentation, challenge, PassedContext(fingersA));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(opensslVerifies(signing->publicKey, challenge, *signature));

  auto agreement = store.createKey(HardwareKeyPurpose::keyAgreement, {.boundDomainState = fingersA});
  ASSERT_TRUE(agreement);
  EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  ASSERT_TRUE(other);
  std::vector<std::uint8_t> otherPublic(65);
  std::size_t length = 0;
  EVP_PKEY_get_octet_string_param(other, OSSL_PKEY_PARAM_PUB_KEY, otherPublic.data(), otherPublic.size(), &length);
  const auto expected = softwareAgreement(other, agreement->publicKey);
  EVP_PKEY_free(other);
  auto shared = store.agree(agreement->dataRepresentation, otherPublic, PassedContext(fingersA));
  ASSERT_TRUE(shared);
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shared->data(), shared->data() + shared->size()))
      << "the TPM agreed the same secret";

  const auto traffic = wire.traffic();
  EXPECT_TRUE(contains(traffic, std::span(agreement->publicKey).subspan(1, 32)))
      << "the record holds the bus: the new key's public point is on it";
  EXPECT_FALSE(contains(traffic, tpmAuthFor(fingersA))) << "the keys' auth value";
  EXPECT_FALSE(contains(traffic, expected)) << "the agreed secret";
}

TEST_F(KeysE2e, TheStoredKeyIsAnOpaqueReferenceThatNoOtherTpmCanUse) {
  PassingEvaluator evaluator;
  TpmKeyStore store(tpm.tcti());
  // The evaluator is shared, not copied: the rows further down change its state and expect signing
  // to see the new set.
  const KeyServices services{keychain, store, evaluator};
  auto made = staffDeviceKeyCreate(services);
  const auto alias = member(made, "keyAlias");
  ASSERT_TRUE(alias) << refusalOf(made).value_or("");
  const auto stored = secretToolLookup(std::string(StaffDeviceKeychain::enclaveService), *alias);
  ASSERT_TRUE(stored);
  // The tool and the class must return the same bytes, so the openssl check below examines what
  // the store will really load.
  EXPECT_EQ(stored, StaffDeviceKeychain::read(keychain, StaffDeviceKeychain::enclaveService, *alias));
  const auto folder = temporaryFolder();
  writeFile(folder + "/stored", *stored);
  EXPECT_FALSE(runProgram({"openssl", "pkey", "-inform", "DER", "-in", folder + "/stored", "-noout"}))
      << "not a private key openssl can read";
  std::filesystem::remove_all(folder);

  // Signing must first work on the TPM that made the key. Otherwise the refusals below could come
  // from a broken key and not from the move.
  auto signedHere = onWorkQueue([&](auto queue, Once<StaffDeviceKeyAnswer> done) {
    staffDeviceKeySign(services, *alias, challenge, "Sign in", queue, std::move(done));
  });
  EXPECT_TRUE(member(signedHere, "signature"));

  // A second emulator has secrets of its own, so it cannot load a key wrapped by the first. The
  // keyring item stays the same, as if it had been copied to another machine.
  Swtpm second;
  ASSERT_TRUE(second.running());
  TpmKeyStore elsewhere(second.tcti());
  const KeyServices moved{keychain, elsewhere, evaluator};
  struct Case {
    const char* why;
    std::vector<std::uint8_t> fingers;
    const char* refusal;
  };
  const Case cases[] = {
      {"another TPM and another enrolled set", fingersB, "INVALIDATED"},
      {"another TPM, the same enrolled set: the key is lost for an unknown reason", fingersA, "UNKNOWN"},
  };
  for (const auto& row : cases) {
    // The key was made under set A. Row one reports B, so the changed set explains the loss and
    // the answer is INVALIDATED. Row two reports A, nothing explains it, and the answer is
    // UNKNOWN.
    evaluator.state = row.fingers;
    auto answer = onWorkQueue([&](auto queue, Once<StaffDeviceKeyAnswer> done) {
      staffDeviceKeySign(moved, *alias, challenge, "Sign in", queue, std::move(done));
    });
    EXPECT_EQ(refusalOf(answer), std::optional<std::string>(row.refusal)) << row.why;
  }
  EXPECT_TRUE(staffDeviceKeyDelete(services, *alias).body());
  EXPECT_FALSE(secretToolLookup(std::string(StaffDeviceKeychain::enclaveService), *alias));
}

TEST_F(KeysE2e, ATpmThatGoesAwayIsUnavailableAndFailsItsKeys) {
  PassingEvaluator evaluator;
  TpmKeyStore store(tpm.tcti());
  // No enrolled set is bound, and the context below reports none, so a mismatch cannot be the
  // reason that signing fails.
  auto key = store.createKey(HardwareKeyPurpose::signing, {});
  ASSERT_TRUE(key);
  // The same store object stays in use after it has worked once, so it must notice the loss and
  // not rely on an earlier success.
  tpm.stop();
  EXPECT_FALSE(store.sign(key->dataRepresentation, challenge, PassedContext(std::nullopt)));
  EXPECT_FALSE(store.isAvailable());
  EXPECT_EQ(refusalOf(staffDeviceKeyCreate({keychain, store, evaluator})), std::optional<std::string>("UNAVAILABLE"));
}

TEST_F(KeysE2e, ATpmStoppedForAMomentAnswersUnavailableAndKeepsTheGrantAndTheKey) {
  PassingEvaluator evaluator;
  TpmKeyStore store(tpm.tcti());
  const KeyServices services{keychain, store, evaluator};
  const DeviceGrantMaterial material{"ql_" + std::string(43, 'K'), "qs_" + std::string(43, 'T'), std::nullopt,
                                     std::nullopt};
  ASSERT_TRUE(deviceGrantWrite(services, material, std::string(64, 'e'), std::nullopt).body());
  auto made = staffDeviceKeyCreate(services);
  const auto alias = member(made, "keyAlias");
  const auto publicKey = member(made, "publicKey");
  ASSERT_TRUE(alias && publicKey) << refusalOf(made).value_or("");
  auto read = [&] {
    return onWorkQueue(
        [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); });
  };
  auto sign = [&] {
    return onWorkQueue([&](auto queue, Once<StaffDeviceKeyAnswer> done) {
      staffDeviceKeySign(services, *alias, challenge, "Sign in", queue, std::move(done));
    });
  };

  tpm.stop();
  EXPECT_EQ(refusalOf(read()), std::optional<std::string>("UNAVAILABLE"));
  EXPECT_EQ(refusalOf(sign()), std::optional<std::string>("UNAVAILABLE"));
  for (auto account : {"key", "public", "sealed", "info"}) {
    EXPECT_TRUE(secretToolLookup(std::string(DeviceGrantKeychain::service), account)) << account << " is kept";
  }

  ASSERT_TRUE(tpm.start());
  EXPECT_EQ(member(read(), "secret"), material.secret) << "the same store reaches the TPM again";
  const auto signature = member(sign(), "signature");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(opensslVerifies(*base64Decode(*publicKey), challenge, *base64Decode(*signature)));
}

// Only a build made for the tests lets the environment choose the TPM, and
// then only through its own variable, never the tools' TPM2TOOLS_TCTI or TCTI.
TEST_F(KeysE2e, TheEnvironmentChoosesTheTpmOnlyThroughTheTestBuildsOwnVariable) {
  if (!QLM_TEST_DEVICES) GTEST_SKIP() << "a build without QLM_TEST_DEVICES: see TpmTransport";
  if (std::filesystem::exists("/dev/tpmrm0")) GTEST_SKIP() << "this machine has a TPM of its own";
  struct Case {
    const char* variable;
    bool reachesTheSwtpm;
  };
  const Case cases[] = {{"TPM2TOOLS_TCTI", false}, {"TCTI", false}, {"QLM_TEST_TPM_TCTI", true}};
  for (const auto& row : cases) {
    setenv(row.variable, tpm.tcti().c_str(), 1);
    EXPECT_EQ(TpmKeyStore().isAvailable(), row.reachesTheSwtpm) << row.variable;
    unsetenv(row.variable);
  }
}

TEST_F(KeysE2e, KeychainItemsAreTheSecretServiceItemsSecretToolSees) {
  // TearDown clears only the grant's accounts, so items under this service are removed by the test
  // itself.
  const std::string service = "org.quellmoor.test-items";
  // The zero byte would cut a C string short, 0xff is not valid UTF-8, and the newline would show
  // up text handling on the way. All five bytes must come back.
  const std::vector<std::uint8_t> value{'v', 0x00, 0xff, '\n', 'x'};
  ASSERT_TRUE(StaffDeviceKeychain::write(keychain, value, service, "a"));
  EXPECT_EQ(secretToolLookup(service, "a"), value) << "binary bytes kept exactly";
  ASSERT_TRUE(StaffDeviceKeychain::write(keychain, std::vector<std::uint8_t>{'w'}, service, "a"));
  EXPECT_EQ(secretToolLookup(service, "a"), std::vector<std::uint8_t>{'w'}) << "replaced, not added";
  ASSERT_TRUE(StaffDeviceKeychain::write(keychain, value, service, "b"));
  ASSERT_TRUE(runProgram({"secret-tool", "clear", "service", service, "account", "b"}));
  EXPECT_FALSE(StaffDeviceKeychain::read(keychain, service, "b")) << "the tool removed our item by its attributes";
  EXPECT_EQ(StaffDeviceKeychain::read(keychain, service, "a"), std::vector<std::uint8_t>{'w'}) << "and only that one";
  EXPECT_TRUE(StaffDeviceKeychain::remove(keychain, service, "a"));
  EXPECT_FALSE(secretToolLookup(service, "a"));
  EXPECT_TRUE(StaffDeviceKeychain::remove(keychain, service, "a")) << "an item that is not there counts as removed";
  EXPECT_FALSE(StaffDeviceKeychain::read(keychain, service, "a"));
}

TEST_F(KeysE2e, ASealedGrantOpensAfterARestartAndATamperedOneIsInvalidatedAndCleared) {
  PassingEvaluator evaluator;
  const DeviceGrantMaterial material{"ql_" + std::string(43, 'K'), "qs_" + std::string(43, 'T'), std::nullopt,
                                     "qs_" + std::string(43, 'P')};
  {
    // The inner scope destroys the first store before the next one is made. What restarts is the
    // program's side: the TPM keeps running and the keyring keeps its items, so the grant must
    // open from those alone.
    TpmKeyStore store(tpm.tcti());
    auto written = deviceGrantWrite({keychain, store, evaluator}, material, std::string(64, 'c'), "grant-7");
    ASSERT_TRUE(written.body()) << refusalOf(written).value_or("");
  }
  const auto sealed = secretToolLookup(std::string(DeviceGrantKeychain::service), "sealed");
  ASSERT_TRUE(sealed);
  // std::search returns the end when the secret does not occur as a whole, so this shows that the
  // stored bytes do not hold it in plain text.
  EXPECT_EQ(std::search(sealed->begin(), sealed->end(), material.secret.begin(), material.secret.end()), sealed->end());
  TpmKeyStore restarted(tpm.tcti());
  const KeyServices services{keychain, restarted, evaluator};
  auto read = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); });
  EXPECT_EQ(member(read, "secret"), material.secret);
  EXPECT_EQ(member(read, "pendingSecret"), material.pendingSecret);

  auto tampered = *sealed;
  // Changes a single bit and leaves the length alone, so the refusal must come from the content
  // check. The index is not range-checked: the sealed item has to stay longer than 80 bytes.
  tampered[80] ^= 0x20;
  ASSERT_TRUE(StaffDeviceKeychain::write(keychain, tampered, DeviceGrantKeychain::service, "sealed"));
  auto refused = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); });
  EXPECT_EQ(refusalOf(refused), std::optional<std::string>("INVALIDATED"));
  EXPECT_FALSE(member(refused, "secret"));
  // One damaged item takes the whole grant with it. Leaving some of the four behind would make a
  // later read see half a grant.
  for (auto account : {"key", "public", "sealed", "info"}) {
    EXPECT_FALSE(secretToolLookup(std::string(DeviceGrantKeychain::service), account)) << account;
  }
}

// A Secret Service this process cannot reach (none in the session, or gone):
// each read fails, which is not an item that is missing. No GTK here, so
// nothing reached the session bus before the test moved it.
TEST(SecretServiceUnreachable, ReadsAnswerUnavailableAndRemoveNothing) {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session || !std::filesystem::exists("/usr/bin/secret-tool")) GTEST_SKIP() << "no session bus or secret-tool";
  const std::string address = session;
  const std::string grant(DeviceGrantKeychain::service);
  const std::string enclave(StaffDeviceKeychain::enclaveService);
  const std::vector<std::pair<std::string, std::string>> items{
      {grant, "key"}, {grant, "sealed"}, {grant, "info"}, {enclave, "qlm-unreachable-test"}};
  for (const auto& [service, account] : items) {
    ASSERT_TRUE(runProgram({"secret-tool", "store", "--label=test", "xdg:schema", "org.quellmoor.Keychain", "service",
                            service, "account", account},
                           "stored"));
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qlm-bus", 1);
  SecretServiceKeychain keychain;
  TpmKeyStore store("swtpm:path=/nonexistent/qlm-tpm");
  PassingEvaluator evaluator;
  const KeyServices services{keychain, store, evaluator};
  auto read = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); });
  EXPECT_EQ(refusalOf(read), std::optional<std::string>("UNAVAILABLE"));
  auto sign = onWorkQueue([&](auto queue, Once<StaffDeviceKeyAnswer> done) {
    staffDeviceKeySign(services, "qlm-unreachable-test", challenge, "Sign in", queue, std::move(done));
  });
  EXPECT_EQ(refusalOf(sign), std::optional<std::string>("UNAVAILABLE")) << "not a deleted key";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);  // for secret-tool only
  for (const auto& [service, account] : items) {
    EXPECT_TRUE(secretToolLookup(service, account)) << account;
    runProgram({"secret-tool", "clear", "service", service, "account", account});
  }
}

// ---- the owner's checks: fingerprint through fprintd, password through PAM ----

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  // The widget is tested before its children, so an outer match wins over an inner one. The
  // pointer returned is borrowed from the tree.
  if (match(root)) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = findWidget(child, match)) return found;
  }
  return nullptr;
}

// The first shown top-level window holding a widget that matches.
GtkWidget* findInWindows(const std::function<bool(GtkWidget*)>& match) {
  GListModel* all = gtk_window_get_toplevels();
  GtkWidget* found = nullptr;
  for (guint index = 0; index < g_list_model_get_n_items(all) && !found; ++index) {
    // g_list_model_get_item hands over a reference, which is dropped below. The widget found is
    // kept alive by its window only, so callers use it at once and do not store it.
    auto* window = GTK_WIDGET(g_list_model_get_item(all, index));
    // Hidden windows are passed over, so a prompt that is closed but not yet destroyed does not
    // count as still open.
    if (gtk_widget_get_visible(window)) found = findWidget(window, match);
    g_object_unref(window);
  }
  return found;
}

// g_strcmp0 accepts null, which is what a button without a text label returns.
bool isButton(GtkWidget* widget, const char* label) {
  return GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0;
}

bool labelContains(GtkWidget* widget, const std::string& text) {
  return GTK_IS_LABEL(widget) && std::string(gtk_label_get_text(GTK_LABEL(widget))).find(text) != std::string::npos;
}

constexpr const char* rightPassword = "grant-pass w0rd";

// Replaces the always-passing evaluator with the platform's own, so prompts really go through the
// reader on the bus or the PAM dialog. The tests act as the owner by setting scan results or
// working the widgets.
class OwnerChecksE2e : public KeysE2e {
 protected:
  void SetUp() override {
    KeysE2e::SetUp();
    if (IsSkipped()) return;
    if (!reader.ready()) GTEST_SKIP() << "the stand-in fprintd could not take its name on the session bus";
    if (!std::getenv("PAM_WRAPPER")) GTEST_SKIP() << "PAM runs only under pam_wrapper";
    // The process id keeps test processes that run side by side from overwriting each other's
    // password file.
    const std::string path = std::string(QLM_TEST_HOME) + "/keys-passdb-" + std::to_string(getpid());
    // One line of user, password and service, in the form pam_matrix reads. The file is closed
    // when the statement ends, and the variable is set before a test starts PAM.
    std::ofstream(path) << currentUserName() << ":" << rightPassword << ":" << QLM_TEST_PAM_SERVICE << "\n";
    setenv("PAM_MATRIX_PASSWD", path.c_str(), 1);
  }
  KeyServices services() { return {keychain, store, platform->policyEvaluator()}; }

  FprintdStandIn reader;
  TpmKeyStore store{tpm.tcti()};
};

// Uses the plain fixture on purpose: the reader's object is not created, so nothing on the test
// bus answers for fprintd.
TEST_F(KeysE2e, WithoutFprintdThereIsNoReaderAndNoKey) {
  TpmKeyStore store(tpm.tcti());
  const KeyServices services{keychain, store, platform->policyEvaluator()};
  const auto check = platform->policyEvaluator().makeContext()->canEvaluatePolicy(
      AuthenticationPolicy::deviceOwnerAuthenticationWithBiometrics);
  EXPECT_FALSE(check.canEvaluate);
  EXPECT_EQ(staffDeviceKeyLAErrorCode(check.error), LAErrorCode::biometryNotAvailable);
  EXPECT_EQ(refusalOf(staffDeviceKeyCreate(services)), std::optional<std::string>("UNAVAILABLE"));
  EXPECT_EQ(refusalOf(staffDeviceKeyIsAvailable(services)), std::nullopt) << "availability is never refused";
}

TEST_F(OwnerChecksE2e, SigningWaitsForTheReaderAndAnswersAsTheFingerprintSays) {
  struct Case {
    const char* why;
    std::function<void(FprintdStandIn&)> arrange;
    std::optional<std::string> scan;  // none: the owner presses Cancel
    bool prompts;
    std::optional<std::string> refusal;  // none: signed
  };
  const std::vector<Case> cases{
      {"a matching finger", [](FprintdStandIn&) {}, "verify-match", true, std::nullopt},
      {"another finger", [](FprintdStandIn&) {}, "verify-no-match", true, "CANCELED"},
      {"the owner presses Cancel", [](FprintdStandIn&) {}, std::nullopt, true, "CANCELED"},
      {"no reader", [](FprintdStandIn& r) { r.setDevice(false); }, "verify-match", false, "UNAVAILABLE"},
      {"no enrolled finger", [](FprintdStandIn& r) { r.setFingers({}); }, "verify-match", false, "UNAVAILABLE"},
      {"a finger enrolled after the key was made",
       [](FprintdStandIn& r) {
         r.setFingers({"right-index-finger", "left-thumb"});
       },
       "verify-match", true, "INVALIDATED"},
  };
  for (const auto& row : cases) {
    reader.setDevice(true);
    reader.setFingers({"right-index-finger"});
    auto made = staffDeviceKeyCreate(services());
    const auto alias = member(made, "keyAlias");
    const auto publicKey = member(made, "publicKey");
    ASSERT_TRUE(alias && publicKey) << row.why << ": " << refusalOf(made).value_or("");
    row.arrange(reader);
    reader.setScanResult(row.scan);
    const int claimsBefore = reader.claims();
    bool reasonShown = false;
    auto answer = onWorkQueue(
        [&](auto queue, Once<StaffDeviceKeyAnswer> done) {
          staffDeviceKeySign(services(), *alias, challenge, "Sign in to the Provider Console", queue, std::move(done));
        },
        [&] {
          reasonShown = reasonShown ||
                        findInWindows([](GtkWidget* w) { return labelContains(w, "sign in to the Provider Console"); });
          if (row.scan || !reader.claimed()) return;  // the owner cancels while the reader waits
          if (auto* cancel = findInWindows([](GtkWidget* w) { return isButton(w, "Cancel"); })) {
            g_signal_emit_by_name(cancel, "clicked");
          }
        });
    if (row.refusal) {
      EXPECT_EQ(refusalOf(answer), row.refusal) << row.why;
    } else {
      const auto signature = member(answer, "signature");
      ASSERT_TRUE(signature) << row.why << ": " << refusalOf(answer).value_or("");
      EXPECT_TRUE(opensslVerifies(*base64Decode(*publicKey), challenge, *base64Decode(*signature))) << row.why;
    }
    EXPECT_FALSE(reader.claimed()) << row.why << ": the reader is released";
    EXPECT_EQ(reader.claims() > claimsBefore, row.prompts) << row.why;
    if (!row.scan) {
      EXPECT_TRUE(reasonShown) << row.why << ": the prompt shows the page's reason";
    }
    EXPECT_TRUE(spinUntil([] { return !findInWindows([](GtkWidget* w) { return isButton(w, "Cancel"); }); }))
        << row.why << ": the prompt went away";
    staffDeviceKeyDelete(services(), *alias);
  }
}

TEST_F(OwnerChecksE2e, WithoutAnEnrolledFingerTheGrantIsGuardedByThePamPassword) {
  // With no finger to bind to, the write has to choose password protection, which the info record
  // confirms below.
  reader.setFingers({});
  const DeviceGrantMaterial material{"ql_" + std::string(43, 'K'), "qs_" + std::string(43, 'T'), "Home", std::nullopt};
  auto written = deviceGrantWrite(services(), material, std::string(64, 'd'), std::nullopt);
  ASSERT_TRUE(written.body()) << refusalOf(written).value_or("");
  const auto info =
      readDeviceGrantInfoRecord(StaffDeviceKeychain::read(keychain, DeviceGrantKeychain::service, "info"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->protection, DeviceGrantProtection::password);
  struct Case {
    const char* why;
    const char* typed;  // none: the dialog is closed
    std::optional<std::string> refusal;
  };
  // The right password comes last on purpose: it can succeed only if the two refused reads before
  // it left the grant in place.
  const Case cases[] = {
      {"a wrong password", "not it", "CANCELED"},
      {"the dialog closed", nullptr, "CANCELED"},
      {"the right password", rightPassword, std::nullopt},
  };
  for (const auto& row : cases) {
    bool typed = false;
    auto answer = onWorkQueue(
        [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services(), queue, std::move(done)); },
        [&] {
          // The hook runs at each poll, so the flag limits it to one action per read. Until the
          // dialog is up there is no field, and the hook waits for a later poll.
          if (typed) return;
          auto* field = findInWindows([](GtkWidget* w) { return GTK_IS_PASSWORD_ENTRY(w); });
          if (!field) return;
          typed = true;
          // Closes the window that holds the field, as the owner would, without typing. The flag
          // is already set, so this row also proves that the dialog appeared.
          if (!row.typed) return gtk_window_close(GTK_WINDOW(gtk_widget_get_root(field)));
          // The text must be in place before the activate signal, which stands for pressing Enter
          // and submits whatever the field holds.
          gtk_editable_set_text(GTK_EDITABLE(field), row.typed);
          g_signal_emit_by_name(field, "activate");
        });
    EXPECT_TRUE(typed) << row.why << ": the app's own password dialog asked";
    if (row.refusal) {
      EXPECT_EQ(refusalOf(answer), row.refusal) << row.why;
      // A cancelled check says nothing against the grant, so the sealed item must stay, unlike
      // after tampering, where it is cleared.
      EXPECT_TRUE(StaffDeviceKeychain::read(keychain, DeviceGrantKeychain::service, "sealed")) << row.why;
    } else {
      EXPECT_EQ(member(answer, "secret"), material.secret) << row.why << ": " << refusalOf(answer).value_or("");
    }
  }
}

// ---- a fingerprint status from anyone but the reader that was claimed ----

// Counts the VerifyStatus signals that reach a connection, whoever sent them.
class StatusCounter {
 public:
  explicit StatusCounter(GDBusConnection* bus) : bus_(bus) {
    id_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, "net.reactivated.Fprint.Device", "VerifyStatus", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
          ++*static_cast<int*>(data);
        },
        &count_, nullptr);
  }
  ~StatusCounter() { g_dbus_connection_signal_unsubscribe(bus_, id_); }
  int count() const { return count_; }

 private:
  GDBusConnection* bus_;
  guint id_ = 0;
  int count_ = 0;
};

// While the reader waits for a finger, another connection sends "verify-match"
// on the claimed device, to everyone and to the app alone; the owner then
// cancels. Neither a staff key signature nor the grant may come out of it.
void expectSpoofedMatchesIgnored(const KeyServices& services, FprintdStandIn& reader, GBusType busType,
                                 const std::vector<std::string>& spoofer, const std::string& busOption) {
  // The connection the reader's code shares, held for the whole check.
  auto held = linux_backend::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(busType, nullptr, nullptr));
  ASSERT_TRUE(held);
  GDBusConnection* appBus = held.get();
  reader.setDevice(true);
  reader.setFingers({"right-index-finger"});
  reader.setScanResult(std::nullopt);  // the real reader never sees a finger
  auto made = staffDeviceKeyCreate(services);
  const auto alias = member(made, "keyAlias");
  ASSERT_TRUE(alias) << refusalOf(made).value_or("");
  const DeviceGrantMaterial material{"ql_" + std::string(43, 'K'), "qs_" + std::string(43, 'S'), std::nullopt,
                                     std::nullopt};
  ASSERT_TRUE(deviceGrantWrite(services, material, std::string(64, 'f'), std::nullopt).body());
  const std::string appName = g_dbus_connection_get_unique_name(appBus);
  StatusCounter delivered(appBus);

  using Clock = std::chrono::steady_clock;
  auto spoofing = [&](int& sent, Clock::time_point& last) {
    return [&] {
      if (!reader.claimed() || Clock::now() - last < std::chrono::milliseconds(100)) return;
      last = Clock::now();
      if (sent < 6) {
        auto command = spoofer;
        command.insert(command.end(),
                       {"gdbus", "emit", busOption, "--object-path", "/net/reactivated/Fprint/Device/0", "--signal",
                        "net.reactivated.Fprint.Device.VerifyStatus", "verify-match", "true"});
        if (sent % 2 == 1) command.insert(command.end(), {"--dest", appName});
        EXPECT_TRUE(runProgram(command)) << "gdbus emit ran";
        ++sent;
        return;
      }
      if (auto* cancel = findInWindows([](GtkWidget* w) { return isButton(w, "Cancel"); })) {
        g_signal_emit_by_name(cancel, "clicked");
      }
    };
  };
  int sent = 0;
  auto last = Clock::now();
  auto signedAnswer = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) {
        staffDeviceKeySign(services, *alias, challenge, "Sign in", queue, std::move(done));
      },
      spoofing(sent, last));
  EXPECT_FALSE(member(signedAnswer, "signature")) << "a spoofed match signed";
  EXPECT_EQ(refusalOf(signedAnswer), std::optional<std::string>("CANCELED"));
  const int deliveredWhileSigning = delivered.count();
  sent = 0;
  auto opened = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); },
      spoofing(sent, last));
  EXPECT_FALSE(member(opened, "secret")) << "a spoofed match opened the grant";
  EXPECT_EQ(refusalOf(opened), std::optional<std::string>("CANCELED"));
  EXPECT_GE(deliveredWhileSigning, 3) << "the spoofed statuses did reach the app's connection";
  EXPECT_GE(delivered.count() - deliveredWhileSigning, 3);
  EXPECT_FALSE(reader.claimed());
  staffDeviceKeyDelete(services, *alias);
}

TEST_F(OwnerChecksE2e, ASpoofedMatchOnTheSessionBusNeitherSignsNorOpens) {
  expectSpoofedMatchesIgnored(services(), reader, G_BUS_TYPE_SESSION, {}, "--session");
}

TEST_F(OwnerChecksE2e, OnlyAStatusAfterVerifyStartAndFromAReaderStillThereCounts) {
  struct Case {
    const char* why;
    std::function<void(FprintdStandIn&)> arrange;
    std::function<void(FprintdStandIn&)> whileWaiting;
  };
  const std::vector<Case> cases{
      {"a match sent just before VerifyStart failed", [](FprintdStandIn& r) { r.setMatchThenRefuseStart(true); },
       [](FprintdStandIn&) {}},
      {"the reader's service goes away while it waits", [](FprintdStandIn& r) { r.setScanResult(std::nullopt); },
       [](FprintdStandIn& r) {
         if (r.claimed()) r.releaseName();
       }},
  };
  for (const auto& row : cases) {  // in this order: the second row's reader is gone after it
    auto made = staffDeviceKeyCreate(services());
    const auto alias = member(made, "keyAlias");
    ASSERT_TRUE(alias) << row.why << ": " << refusalOf(made).value_or("");
    row.arrange(reader);
    auto answer = onWorkQueue(
        [&](auto queue, Once<StaffDeviceKeyAnswer> done) {
          staffDeviceKeySign(services(), *alias, challenge, "Sign in", queue, std::move(done));
        },
        [&] { row.whileWaiting(reader); });
    EXPECT_FALSE(member(answer, "signature")) << row.why;
    EXPECT_EQ(refusalOf(answer), std::optional<std::string>("CANCELED")) << row.why;
    reader.setMatchThenRefuseStart(false);
    staffDeviceKeyDelete(services(), *alias);
  }
}

// A private system bus with Debian's own system.conf (only its socket and pid
// file moved), a stand-in fprintd owning its name as root does, and a
// spoofing process of another account (nobody).
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    char pattern[] = "/tmp/qlm-system-bus-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    std::ifstream stock("/usr/share/dbus-1/system.conf");
    std::string config((std::istreambuf_iterator<char>(stock)), std::istreambuf_iterator<char>());
    const bool moved = replace(config, "unix:path=/run/dbus/system_bus_socket", "unix:path=" + folder_ + "/socket") &&
                       replace(config, "/run/dbus/pid", folder_ + "/pid");
    if (!moved) return;
    std::ofstream(folder_ + "/system.conf") << config;
    // What fprintd's package installs beside it: root owns the name, anyone may call it.
    std::filesystem::create_directory(folder_ + "/system.d");
    std::ofstream(folder_ + "/system.d/net.reactivated.Fprint.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <policy user=\"root\"><allow own=\"net.reactivated.Fprint\"/></policy>\n"
           "  <policy context=\"default\"><allow send_destination=\"net.reactivated.Fprint\"/></policy>\n"
           "</busconfig>\n";
    pid_ = startProgram({"dbus-daemon", "--config-file=" + folder_ + "/system.conf", "--nofork", "--nosyslog"});
    for (int i = 0; i < 300 && pid_ > 0 && !std::filesystem::exists(folder_ + "/socket"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PrivateSystemBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  bool running() const { return pid_ > 0 && std::filesystem::exists(folder_ + "/socket"); }
  std::string address() const { return "unix:path=" + folder_ + "/socket"; }

 private:
  static bool replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
  }
  std::string folder_;
  pid_t pid_ = -1;
};

class SystemBusOwnerChecksE2e : public KeysE2e {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "the stand-in owns fprintd's name as root, and the spoofer is another user";
    if (!std::filesystem::exists("/usr/share/dbus-1/system.conf")) GTEST_SKIP() << "no stock system.conf";
    if (!bus.running()) GTEST_SKIP() << "the private system bus did not start";
    // Before anything in this process reaches for the system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    unsetenv("QLM_FPRINTD_BUS");
    KeysE2e::SetUp();
    if (IsSkipped()) return;
    reader = std::make_unique<FprintdStandIn>(bus.address());
    if (!reader->ready()) GTEST_SKIP() << "the stand-in fprintd could not take its name on the system bus";
  }

  PrivateSystemBus bus;
  std::unique_ptr<FprintdStandIn> reader;
  TpmKeyStore store{tpm.tcti()};
};

TEST_F(SystemBusOwnerChecksE2e, ASpoofedMatchFromAnotherAccountNeitherSignsNorOpens) {
  const KeyServices services{keychain, store, platform->policyEvaluator()};
  expectSpoofedMatchesIgnored(services, *reader, G_BUS_TYPE_SYSTEM,
                              {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"},
                              "--address=" + bus.address());
}

}  // namespace
}  // namespace qlm::gtk::test
