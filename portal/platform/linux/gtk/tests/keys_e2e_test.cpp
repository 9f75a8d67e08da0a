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
#include "portal/platform/linux/keys/secret_service_keychain.hpp"
#include "portal/platform/linux/keys/tpm_key_store.hpp"
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/staff_device_keychain.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <future>

namespace qlm::gtk::test {
namespace {

using linux_keys::SecretServiceKeychain;
using linux_keys::TpmKeyStore;
const std::vector<std::uint8_t> challenge = [] {
  std::string text = "QLM-STAFF-DEVICE-KEY-SIGNIN-V1\nnonce=91ab";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}();
const std::vector<std::uint8_t> fingersA{'A'};
const std::vector<std::uint8_t> fingersB{'B'};

// A context whose prompt passed, with the enrolled set it saw.
class PassedContext : public PolicyContext {
 public:
  explicit PassedContext(std::optional<std::vector<std::uint8_t>> state, bool passed = true)
      : state_(std::move(state)), passed_(passed) {}
  PolicyCheck canEvaluatePolicy(AuthenticationPolicy) override { return {true, std::nullopt}; }
  void setLocalizedFallbackTitle(std::optional<std::string>) override {}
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

class PassingEvaluator : public PolicyEvaluator {
 public:
  std::shared_ptr<PolicyContext> makeContext() override { return std::make_shared<PassedContext>(state, false); }
  std::optional<std::vector<std::uint8_t>> state = fingersA;
};

std::string temporaryFolder() {
  char pattern[] = "/tmp/qlm-keys-XXXXXX";
  return mkdtemp(pattern) ? pattern : "/tmp";
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The X9.63 point as a SubjectPublicKeyInfo (the fixed P-256 prefix), for openssl.
std::vector<std::uint8_t> subjectPublicKeyInfo(const std::vector<std::uint8_t>& x963) {
  std::vector<std::uint8_t> der{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
  der.insert(der.end(), x963.begin(), x963.end());
  return der;
}

bool opensslVerifies(const std::vector<std::uint8_t>& x963, const std::vector<std::uint8_t>& message,
                     const std::vector<std::uint8_t>& signature) {
  const auto folder = temporaryFolder();
  writeFile(folder + "/key.der", subjectPublicKeyInfo(x963));
  writeFile(folder + "/message", message);
  writeFile(folder + "/signature", signature);
  auto out = runProgram({"openssl", "dgst", "-sha256", "-verify", folder + "/key.der", "-keyform", "DER", "-signature",
                         folder + "/signature", folder + "/message"});
  std::filesystem::remove_all(folder);
  return out && out->find("Verified OK") != std::string::npos;
}

std::optional<std::vector<std::uint8_t>> secretToolLookup(const std::string& service, const std::string& account) {
  auto out = runProgram({"secret-tool", "lookup", "service", service, "account", account});
  if (!out) return std::nullopt;
  return std::vector<std::uint8_t>(out->begin(), out->end());
}

// Runs a prompting operation on a work queue of its own and spins the main loop until it answers.
template <class Start>
StaffDeviceKeyAnswer onWorkQueue(Start start, const std::function<void()>& whileWaiting = {}) {
  auto queue = std::make_shared<SerialWorkQueue>("org.quellmoor.test");
  auto answer = std::make_shared<std::optional<StaffDeviceKeyAnswer>>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  queue->post([queue, start, answer, done]() mutable {
    start(queue, Once<StaffDeviceKeyAnswer>(
                     [answer, done](StaffDeviceKeyAnswer value) {
                       *answer = std::move(value);
                       done->store(true);
                     },
                     StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown)));
  });
  EXPECT_TRUE(spinUntil(
      [&] {
        if (whileWaiting) whileWaiting();
        return done->load();
      },
      20.0))
      << "no answer";
  return answer->value_or(StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown));
}

std::optional<std::string> refusalOf(const StaffDeviceKeyAnswer& answer) {
  if (auto refusal = answer.refusal()) return std::string(toRawValue(*refusal));
  return std::nullopt;
}
std::optional<std::string> member(const StaffDeviceKeyAnswer& answer, const std::string& key) {
  if (!answer.body()) return std::nullopt;
  auto found = answer.body()->find(key);
  if (found == answer.body()->end()) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&found->second)) return *text;
  return std::nullopt;
}

class KeysE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    if (!tpm.running()) GTEST_SKIP() << "swtpm did not start";
    if (!std::filesystem::exists("/usr/bin/secret-tool")) GTEST_SKIP() << "no secret-tool (libsecret-tools)";
  }
  void TearDown() override {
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
  auto key = store.createKey(HardwareKeyPurpose::signing, {.boundDomainState = fingersA});
  ASSERT_TRUE(key);
  ASSERT_EQ(key->publicKey.size(), 65u);
  auto signature = store.sign(key->dataRepresentation, challenge, PassedContext(fingersA));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(opensslVerifies(key->publicKey, challenge, *signature));
  auto other = challenge;
  other.back() ^= 1;
  EXPECT_FALSE(opensslVerifies(key->publicKey, other, *signature)) << "the check itself can fail";
  EXPECT_FALSE(store.sign(key->dataRepresentation, challenge, PassedContext(fingersB)))
      << "another enrolled set: the TPM refuses the key's auth value";
  EXPECT_FALSE(store.sign(key->dataRepresentation, challenge, PassedContext(fingersA, false))) << "no passed prompt";
}

TEST_F(KeysE2e, TheStoredKeyIsAnOpaqueReferenceThatNoOtherTpmCanUse) {
  PassingEvaluator evaluator;
  TpmKeyStore store(tpm.tcti());
  const KeyServices services{keychain, store, evaluator};
  auto made = staffDeviceKeyCreate(services);
  const auto alias = member(made, "keyAlias");
  ASSERT_TRUE(alias) << refusalOf(made).value_or("");
  const auto stored = secretToolLookup(std::string(StaffDeviceKeychain::enclaveService), *alias);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored, StaffDeviceKeychain::read(keychain, StaffDeviceKeychain::enclaveService, *alias));
  const auto folder = temporaryFolder();
  writeFile(folder + "/stored", *stored);
  EXPECT_FALSE(runProgram({"openssl", "pkey", "-inform", "DER", "-in", folder + "/stored", "-noout"}))
      << "not a private key openssl can read";
  std::filesystem::remove_all(folder);

  auto signedHere = onWorkQueue([&](auto queue, Once<StaffDeviceKeyAnswer> done) {
    staffDeviceKeySign(services, *alias, challenge, "Sign in", queue, std::move(done));
  });
  EXPECT_TRUE(member(signedHere, "signature"));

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
  auto key = store.createKey(HardwareKeyPurpose::signing, {});
  ASSERT_TRUE(key);
  tpm.stop();
  EXPECT_FALSE(store.sign(key->dataRepresentation, challenge, PassedContext(std::nullopt)));
  EXPECT_FALSE(store.isAvailable());
  EXPECT_EQ(refusalOf(staffDeviceKeyCreate({keychain, store, evaluator})), std::optional<std::string>("UNAVAILABLE"));
}

TEST_F(KeysE2e, KeychainItemsAreTheSecretServiceItemsSecretToolSees) {
  const std::string service = "org.quellmoor.test-items";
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
    TpmKeyStore store(tpm.tcti());
    auto written = deviceGrantWrite({keychain, store, evaluator}, material, std::string(64, 'c'), "grant-7");
    ASSERT_TRUE(written.body()) << refusalOf(written).value_or("");
  }
  const auto sealed = secretToolLookup(std::string(DeviceGrantKeychain::service), "sealed");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(std::search(sealed->begin(), sealed->end(), material.secret.begin(), material.secret.end()), sealed->end());
  TpmKeyStore restarted(tpm.tcti());
  const KeyServices services{keychain, restarted, evaluator};
  auto read = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); });
  EXPECT_EQ(member(read, "secret"), material.secret);
  EXPECT_EQ(member(read, "pendingSecret"), material.pendingSecret);

  auto tampered = *sealed;
  tampered[80] ^= 0x20;
  ASSERT_TRUE(StaffDeviceKeychain::write(keychain, tampered, DeviceGrantKeychain::service, "sealed"));
  auto refused = onWorkQueue(
      [&](auto queue, Once<StaffDeviceKeyAnswer> done) { deviceGrantRead(services, queue, std::move(done)); });
  EXPECT_EQ(refusalOf(refused), std::optional<std::string>("INVALIDATED"));
  EXPECT_FALSE(member(refused, "secret"));
  for (auto account : {"key", "public", "sealed", "info"}) {
    EXPECT_FALSE(secretToolLookup(std::string(DeviceGrantKeychain::service), account)) << account;
  }
}

// ---- the owner's checks: fingerprint through fprintd, password through PAM ----

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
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
    auto* window = GTK_WIDGET(g_list_model_get_item(all, index));
    if (gtk_widget_get_visible(window)) found = findWidget(window, match);
    g_object_unref(window);
  }
  return found;
}

bool isButton(GtkWidget* widget, const char* label) {
  return GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0;
}

bool labelContains(GtkWidget* widget, const std::string& text) {
  return GTK_IS_LABEL(widget) && std::string(gtk_label_get_text(GTK_LABEL(widget))).find(text) != std::string::npos;
}

constexpr const char* rightPassword = "grant-pass w0rd";

class OwnerChecksE2e : public KeysE2e {
 protected:
  void SetUp() override {
    KeysE2e::SetUp();
    if (IsSkipped()) return;
    if (!reader.ready()) GTEST_SKIP() << "the stand-in fprintd could not take its name on the session bus";
    if (!std::getenv("PAM_WRAPPER")) GTEST_SKIP() << "PAM runs only under pam_wrapper";
    const std::string path = std::string(QLM_TEST_HOME) + "/keys-passdb-" + std::to_string(getpid());
    std::ofstream(path) << currentUserName() << ":" << rightPassword << ":" << QLM_TEST_PAM_SERVICE << "\n";
    setenv("PAM_MATRIX_PASSWD", path.c_str(), 1);
  }
  KeyServices services() { return {keychain, store, platform->policyEvaluator()}; }

  FprintdStandIn reader;
  TpmKeyStore store{tpm.tcti()};
};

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
          if (row.scan) return;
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
          if (typed) return;
          auto* field = findInWindows([](GtkWidget* w) { return GTK_IS_PASSWORD_ENTRY(w); });
          if (!field) return;
          typed = true;
          if (!row.typed) return gtk_window_close(GTK_WINDOW(gtk_widget_get_root(field)));
          gtk_editable_set_text(GTK_EDITABLE(field), row.typed);
          g_signal_emit_by_name(field, "activate");
        });
    EXPECT_TRUE(typed) << row.why << ": the app's own password dialog asked";
    if (row.refusal) {
      EXPECT_EQ(refusalOf(answer), row.refusal) << row.why;
      EXPECT_TRUE(StaffDeviceKeychain::read(keychain, DeviceGrantKeychain::service, "sealed")) << row.why;
    } else {
      EXPECT_EQ(member(answer, "secret"), material.secret) << row.why << ": " << refusalOf(answer).value_or("");
    }
  }
}

}  // namespace
}  // namespace qlm::gtk::test
