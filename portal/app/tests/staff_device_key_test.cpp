// The staff console's device key on the simulated device: every request of
// the "staffDeviceKey" channel through the delegate, its refusals, the
// one-prompt rule, the lock, and the keychain's fallback path.
#include "portal/app/tests/key_page.hpp"
#include "portal/staffkey/staff_device_keychain_names.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>

namespace qlm::testing {
namespace {

namespace Items = StaffDeviceKeychain;
constexpr const char* channel = "staffDeviceKey";
// The first line is a label and the nonce follows on its own line. Sign data has to carry a label:
// the malformed-message test at the end sends some without one and gets UNKNOWN.
constexpr const char* challenge = "QLM-STAFF-DEVICE-KEY-SIGNIN-V1\nnonce=4f1c";
constexpr const char* credentialId = "qsc_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
// Never created by a test, so it stands for a key that does not exist. Its form must still be
// accepted, or the tests below would see UNKNOWN for a malformed message instead of INVALIDATED
// when storing and an empty success when deleting.
constexpr const char* unknownAlias = "qlm-staff-key-0123456789abcdef0123456789abcdef";

// The alias and the reason are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes. The challenge may hold its newline because it travels as base64.
std::string signBody(const std::string& alias, const std::string& reason = "Sign in to the Provider Console") {
  return R"({"v":1,"method":"sign","keyAlias":")" + alias + R"(","data":")" + base64Encode(bytesOf(challenge)) +
         R"(","reason":")" + reason + R"("})";
}
// Serves the methods that take no parameters. A body with any extra key is refused, so a request
// with parameters needs its own builder.
std::string methodBody(const std::string& method) { return R"({"v":1,"method":")" + method + R"("})"; }
std::string storeBody(const std::string& alias) {
  return R"({"v":1,"method":"storeCredential","credentialId":")" + std::string(credentialId) + R"(","keyAlias":")" +
         alias + R"("})";
}
std::string deleteBody(const std::string& alias) {
  return R"({"v":1,"method":"deleteKey","keyAlias":")" + alias + R"("})";
}

// ECDSA P-256 / SHA-256 over the bytes, against the X9.63 public key (OpenSSL, not our code).
bool verifies(const std::vector<std::uint8_t>& publicKey, const std::vector<std::uint8_t>& message,
              const std::vector<std::uint8_t>& der) {
  EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  // A writable array, because the OSSL_PARAM constructor takes a non-const char pointer. The
  // parameters only point at this array and at the key bytes, so both must live until
  // EVP_PKEY_fromdata has run; the length 0 makes OpenSSL measure the string itself.
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(publicKey.data()), publicKey.size()),
                         OSSL_PARAM_construct_end()};
  // The results of these two calls are not checked here. Bytes that are no valid point leave no
  // usable key, and the function then returns false through the null test or the failing verify
  // init below.
  EVP_PKEY_fromdata_init(from);
  EVP_PKEY_fromdata(from, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  // Compared with 1 because EVP_DigestVerify gives 0 for a wrong signature and may give a negative
  // value for other errors, which would count as true in a plain test. The null test comes first
  // so that a missing key never reaches the init call.
  const bool ok = key && EVP_DigestVerifyInit(digest, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestVerify(digest, der.data(), der.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(digest);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(from);
  return ok;
}

struct Console : KeyPage {
  Console() : KeyPage(AppFlavor::admin()) {}
  sim::SimKeychain& keychain() { return shell.sim.keychain; }
  sim::SimPolicyEvaluator& reader() { return shell.sim.evaluator; }

  // A key made by the page; its alias and public key.
  std::pair<std::string, std::vector<std::uint8_t>> createKey() {
    // Creating needs no answer from the owner, so the request can be asked and its reply read in
    // one step, unlike signing.
    auto reply = ask(channel, methodBody("createKey"));
    auto alias = stringIn(reply, "keyAlias");
    auto publicKey = stringIn(reply, "publicKey");
    // EXPECT and not ASSERT, since a fatal gtest assertion cannot be used in a function that
    // returns a value. After a failure the caller gets an empty alias and an empty key instead of
    // a dereferenced empty optional.
    EXPECT_TRUE(alias && publicKey) << errorOf(reply).value_or("");
    auto decoded = publicKey ? base64Decode(*publicKey) : std::nullopt;
    return {alias.value_or(""), decoded.value_or(std::vector<std::uint8_t>{})};
  }
};

TEST(StaffDeviceKey, ACreatedKeySignsAfterTheFingerprintAndTheSignatureVerifies) {
  Console page;
  auto [alias, publicKey] = page.createKey();
  // An uncompressed X9.63 point on P-256: one prefix byte, then 32 bytes each for X and Y, 1 + 32
  // + 32 = 65.
  EXPECT_EQ(publicKey.size(), 65u);
  EXPECT_EQ(page.reader().openPrompts(), 0u) << "making the key asks nobody";
  EXPECT_TRUE(page.keychain().value(std::string(Items::enclaveService), alias));
  EXPECT_TRUE(page.keychain().value(std::string(Items::biometryService), alias)) << "the enrolment seen at creation";

  // Posted, not asked: the reply stays pending until the prompt is answered, so the answer has to
  // come between post and await. Waiting first would wait for a reply that depends on the later
  // line.
  auto reply = page.post(channel, signBody(alias));
  page.answerPrompt(std::nullopt);
  auto signed_ = page.await(reply);
  ASSERT_TRUE(stringIn(signed_, "signature")) << errorOf(signed_).value_or("");
  EXPECT_TRUE(verifies(publicKey, bytesOf(challenge), *base64Decode(*stringIn(signed_, "signature"))));
  // Comparing the whole list also proves that exactly one prompt opened. The page sent "Sign in to
  // the Provider Console", and the prompt shows it with a small first letter.
  EXPECT_EQ(page.reader().reasons(), std::vector<std::string>{"sign in to the Provider Console"});
  EXPECT_EQ(page.reader().lastFallbackTitle(), std::optional<std::string>("")) << "no password instead of the finger";
}

TEST(StaffDeviceKey, CreatingRefusesWithoutHardwareFingersOrUnlockedApp) {
  struct Case {
    const char* why;
    std::function<void(Console&)> arrange;
    const char* refusal;
    // Whether the keychain was called at all. Only the row with the failing add expects it, so the
    // other refusals, even a failed key creation in the hardware, must come before anything is
    // stored.
    bool keychainTouched;
  };
  const std::vector<Case> cases{
      {"no security hardware", [](Console& p) { p.shell.sim.keys.setAvailable(false); }, "UNAVAILABLE", false},
      {"no enrolled finger", [](Console& p) { p.reader().setEnrolledFingers(0); }, "UNAVAILABLE", false},
      {"no reader", [](Console& p) { p.reader().setReader(false); }, "UNAVAILABLE", false},
      {"too many failed scans", [](Console& p) { p.reader().setLockout(true); }, "UNAVAILABLE", false},
      {"the hardware fails to make the key", [](Console& p) { p.shell.sim.keys.failCreates(true); }, "UNKNOWN", false},
      {"the key's item cannot be written",
       [](Console& p) { p.keychain().failAddsOf(std::string(Items::enclaveService)); }, "UNKNOWN", true},
      {"the lock covers the page", [](Console& p) { p.lockByAbsence(); }, "UNAVAILABLE", false},
  };
  for (const auto& row : cases) {
    // A new console for each row, so that a lockout or a failing add arranged for one row cannot
    // affect the next, and the call count starts afresh.
    Console page;
    row.arrange(page);
    auto reply = page.ask(channel, methodBody("createKey"));
    EXPECT_EQ(errorOf(reply), std::optional<std::string>(row.refusal)) << row.why;
    EXPECT_EQ(page.keychain().calls() > 0, row.keychainTouched) << row.why;
    EXPECT_EQ(page.keychain().count(std::string(Items::enclaveService)), 0u) << row.why << ": nothing left behind";
  }
}

TEST(StaffDeviceKey, SigningRefusalsFollowTheKeyTheReaderAndThePrompt) {
  struct Case {
    const char* why;
    std::function<void(Console&, const std::string& alias)> arrange;
    std::optional<PolicyOutcome> prompt;  // none: no prompt may open
    const char* refusal;
  };
  const std::vector<Case> cases{
      {"the key was deleted", [](Console& p, const std::string& a) { p.ask(channel, deleteBody(a)); }, std::nullopt,
       "INVALIDATED"},
      {"the owner cancels", [](Console&, const std::string&) {}, PolicyOutcome(sim::laError(LAErrorCode::userCancel)),
       "CANCELED"},
      {"the finger does not match", [](Console&, const std::string&) {},
       PolicyOutcome(sim::laError(LAErrorCode::authenticationFailed)), "CANCELED"},
      {"a finger was enrolled after the key was made",
       [](Console& p, const std::string&) { p.reader().setEnrolledFingers(2); }, PolicyOutcome(), "INVALIDATED"},
      {"the hardware lost the key, the enrolment is the same",
       [](Console& p, const std::string&) { p.shell.sim.keys.replaceHardware(); }, PolicyOutcome(), "UNKNOWN"},
      {"the key is lost and the enrolment seen at creation is missing",
       [](Console& p, const std::string& a) {
         p.shell.sim.keys.replaceHardware();
         p.keychain().erase(std::string(Items::biometryService), a);
       },
       PolicyOutcome(), "INVALIDATED"},
      {"the reader went away", [](Console& p, const std::string&) { p.reader().setReader(false); }, std::nullopt,
       "UNAVAILABLE"},
      {"the hardware does not answer after the prompt",
       [](Console& p, const std::string&) { p.shell.sim.keys.setAvailable(false); }, PolicyOutcome(), "UNAVAILABLE"},
      {"the keychain cannot be read: not a deleted key",
       [](Console& p, const std::string&) { p.keychain().failReadsOf(std::string(Items::enclaveService)); },
       std::nullopt, "UNAVAILABLE"},
      {"the lock covers the page", [](Console& p, const std::string&) { p.lockByAbsence(); }, std::nullopt,
       "UNAVAILABLE"},
  };
  for (const auto& row : cases) {
    Console page;
    auto alias = page.createKey().first;
    row.arrange(page, alias);
    auto reply = page.post(channel, signBody(alias));
    if (row.prompt) page.answerPrompt(*row.prompt);
    EXPECT_EQ(errorOf(page.await(reply)), std::optional<std::string>(row.refusal)) << row.why;
    EXPECT_EQ(page.reader().reasons().size(), row.prompt ? 1u : 0u) << row.why;
  }
}

TEST(StaffDeviceKey, OnePromptAtATimeWhileOtherRequestsGoOn) {
  Console page;
  auto alias = page.createKey().first;
  auto first = page.post(channel, signBody(alias));
  // Makes sure the first prompt is really open before the second request goes in; otherwise the
  // result could depend on timing.
  ASSERT_TRUE(page.reader().waitForOpenPrompts(1));
  auto second = page.post(channel, signBody(alias));
  // Read directly without await, which would hide a late answer by waiting for it.
  EXPECT_EQ(errorOf(**second), std::optional<std::string>("UNKNOWN")) << "answered at once, on the main queue";
  auto stored = page.ask(channel, storeBody(alias));
  EXPECT_TRUE(bodyOf(stored)) << "the work queue is not held by the open prompt";
  page.answerPrompt(std::nullopt);
  EXPECT_TRUE(stringIn(page.await(first), "signature"));
  auto third = page.post(channel, signBody(alias));
  page.answerPrompt(std::nullopt);
  EXPECT_TRUE(stringIn(page.await(third), "signature")) << "the prompt is free again";
  // Three sign requests but two prompts: the refused second one never reached the owner.
  EXPECT_EQ(page.reader().reasons().size(), 2u);
}

TEST(StaffDeviceKey, TheCredentialIsKeptOnlyForAKeyThatExists) {
  Console page;
  auto alias = page.createKey().first;
  // With nothing stored the reply is a success with an empty body, not an error, so the page can
  // tell "no credential" from a failure.
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("storedCredential")))->empty());
  EXPECT_TRUE(bodyOf(page.ask(channel, storeBody(alias))));
  auto stored = page.ask(channel, methodBody("storedCredential"));
  EXPECT_EQ(stringIn(stored, "credentialId"), std::optional<std::string>(credentialId));
  EXPECT_EQ(stringIn(stored, "keyAlias"), alias);

  // The key is looked up before the record is written, so a refused store cannot replace the good
  // credential; the next check reads it back.
  EXPECT_EQ(errorOf(page.ask(channel, storeBody(unknownAlias))), std::optional<std::string>("INVALIDATED"));
  EXPECT_EQ(stringIn(page.ask(channel, methodBody("storedCredential")), "keyAlias"), alias)
      << "the earlier record stays";

  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("clearCredential"))));
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("storedCredential")))->empty());
}

TEST(StaffDeviceKey, DeletingRemovesTheKeyAndItsEnrolmentAndAnUnknownAliasIsFine) {
  Console page;
  auto alias = page.createKey().first;
  EXPECT_TRUE(bodyOf(page.ask(channel, deleteBody(alias))));
  EXPECT_FALSE(page.keychain().value(std::string(Items::enclaveService), alias));
  EXPECT_FALSE(page.keychain().value(std::string(Items::biometryService), alias));
  auto unknown = page.ask(channel, deleteBody(unknownAlias));
  ASSERT_TRUE(bodyOf(unknown));
  EXPECT_TRUE(bodyOf(unknown)->empty());
  // The key is already gone by now, yet the failure is still reported. The removal therefore goes
  // to the keychain even for a missing key, and only a real failure there becomes an error.
  page.keychain().failRemovesOf(std::string(Items::enclaveService));
  EXPECT_EQ(errorOf(page.ask(channel, deleteBody(alias))), std::optional<std::string>("UNKNOWN"));
}

TEST(StaffDeviceKey, EveryRequestWorksThroughTheOrdinaryKeychain) {
  Console page;
  // Must be set before the key is made, so that the first add fails and the item goes in by the
  // second, plain add. The remaining requests then have to find, use and remove items stored that
  // way.
  page.keychain().setProtectedKeychainMissing(true);
  auto [alias, publicKey] = page.createKey();
  ASSERT_FALSE(alias.empty());
  auto options = page.keychain().lastAddOptions(std::string(Items::enclaveService), alias);
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->dataProtectionKeychain || options->accessibleWhenUnlockedThisDeviceOnly)
      << "the second add carries the value alone";
  auto reply = page.post(channel, signBody(alias));
  page.answerPrompt(std::nullopt);
  EXPECT_TRUE(stringIn(page.await(reply), "signature"));
  EXPECT_TRUE(bodyOf(page.ask(channel, storeBody(alias))));
  EXPECT_EQ(stringIn(page.ask(channel, methodBody("storedCredential")), "keyAlias"), alias);
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("clearCredential"))));
  EXPECT_TRUE(bodyOf(page.ask(channel, deleteBody(alias))));
  // Neither count can be negative, so a sum of 0 proves that both the key's item and the
  // credential are gone.
  EXPECT_EQ(page.keychain().count(std::string(Items::enclaveService)) +
                page.keychain().count(std::string(Items::credentialService)),
            0u);
}

TEST(StaffDeviceKey, AvailabilityFollowsTheHardwareAndTheReader) {
  struct Case {
    const char* why;
    std::function<void(Console&)> arrange;
    bool available;
    // Empty means the reply has no reason at all. A reason can also come with available set to
    // true: during a lockout the page gets true and "lockout", although createKey is refused in
    // that state.
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases{
      {"ready", [](Console&) {}, true, std::nullopt},
      {"no hardware", [](Console& p) { p.shell.sim.keys.setAvailable(false); }, false, "unavailable"},
      {"locked out still counts as enrolled", [](Console& p) { p.reader().setLockout(true); }, true, "lockout"},
      {"no finger", [](Console& p) { p.reader().setEnrolledFingers(0); }, false, "notEnrolled"},
      {"no reader", [](Console& p) { p.reader().setReader(false); }, false, "unavailable"},
  };
  for (const auto& row : cases) {
    Console page;
    row.arrange(page);
    auto reply = page.ask(channel, methodBody("isAvailable"));
    EXPECT_EQ(boolIn(reply, "available"), row.available) << row.why;
    EXPECT_EQ(stringIn(reply, "reason"), row.reason) << row.why;
  }
}

TEST(StaffDeviceKey, MessagesFromElsewhereOrMalformedAreUnknown) {
  struct Case {
    const char* why;
    std::string body;
    bool mainFrame;
    SecurityOrigin origin;
  };
  // Each row breaks one rule and is otherwise acceptable, so the refusal can be traced to that
  // rule. The first row, for example, has a valid body and the right origin, and only the frame is
  // wrong.
  const std::vector<Case> cases{
      {"an iframe of the practice", methodBody("isAvailable"), false, practiceOrigin()},
      {"another site's main frame", methodBody("isAvailable"), true, otherOrigin()},
      {"an extra key", R"({"v":1,"method":"isAvailable","x":1})", true, practiceOrigin()},
      {"a method in other letter case", methodBody("IsAvailable"), true, practiceOrigin()},
      {"sign bytes without a label",
       R"({"v":1,"method":"sign","keyAlias":")" + std::string(unknownAlias) +
           R"(","data":"aGVsbG8=","reason":"Sign in"})",
       true, practiceOrigin()},
  };
  for (const auto& row : cases) {
    Console page;
    auto reply = page.await(page.post(channel, row.body, row.mainFrame, row.origin));
    EXPECT_EQ(errorOf(reply), std::optional<std::string>("UNKNOWN")) << row.why;
    // The refusal must come before any keychain access. For the unlabelled sign data this shows
    // that the bytes are judged before the alias is looked up, which would have given INVALIDATED.
    EXPECT_EQ(page.keychain().calls(), 0) << row.why;
  }
}

}  // namespace
}  // namespace qlm::testing
