// The client portal's stay-signed-in grant on the simulated device: every
// request of the "deviceGrant" channel through the delegate, the sealed
// item's failures, key reuse, the protection choice, the one-prompt rule and
// the lock.
#include "portal/app/tests/key_page.hpp"
#include "portal/grant/device_grant_answers.hpp"

namespace qlm::testing {
namespace {

namespace Item = DeviceGrantKeychain;
constexpr const char* channel = "deviceGrant";
const std::string service(Item::service);
const std::string lookupKey = "ql_" + std::string(43, 'L');
// A long run of one letter, so a test can search the sealed bytes for it and prove that it is not
// stored readable.
const std::string secret = "qs_" + std::string(43, 'S');
const std::string hashA(64, 'a');
// The second hash stands for a different grant: writing with another lookup hash replaces the key,
// writing with the same one keeps it.
const std::string hashB(64, 'b');

// The name is pasted in without escaping, so it must not contain quotes or backslashes.
std::string methodBody(const std::string& method) { return R"({"v":1,"method":")" + method + R"("})"; }
// The extra text goes in as it stands after the lookupHash, so it must start with a comma and be
// valid JSON members. A test can pass its own to send a malformed grantId.
std::string writeBody(const std::string& hash, const std::string& extra = R"(,"grantId":"g-1","label":"Desk")") {
  return R"({"v":1,"method":"write","lookupKey":")" + lookupKey + R"(","secret":")" + secret + R"(","lookupHash":")" +
         hash + "\"" + extra + "}";
}

// The client page with shortcuts to the simulated keychain and prompt. write and read go through
// the channel as a page would, while item and keychain reach the stored items directly, so tests
// can inspect or damage them without a prompt.
struct Portal : KeyPage {
  Portal() : KeyPage(AppFlavor::client()) {}
  sim::SimKeychain& keychain() { return shell.sim.keychain; }
  sim::SimPolicyEvaluator& reader() { return shell.sim.evaluator; }
  std::optional<std::vector<std::uint8_t>> item(std::string_view account) {
    return keychain().value(service, std::string(account));
  }
  // The declined mark is left out of the list because it is not part of the grant: it has to
  // survive both clearing and invalidation.
  bool grantItemsGone() {
    for (auto account : {Item::keyAccount, Item::publicAccount, Item::sealedAccount, Item::infoAccount}) {
      if (item(account)) return false;
    }
    return true;
  }
  void write(const std::string& hash = hashA) {
    auto reply = ask(channel, writeBody(hash));
    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test runs
    // on with no grant stored.
    ASSERT_TRUE(bodyOf(reply)) << errorOf(reply).value_or("");
  }
  // Posts the request, answers the prompt it raises and only then waits for the reply; waiting
  // first would leave the prompt unanswered. The default outcome is a successful one. Pass nullopt
  // when the read is expected to fail before it prompts, since there is then nothing to answer.
  ScriptReplyValue read(std::optional<PolicyOutcome> prompt = PolicyOutcome()) {
    auto reply = post(channel, methodBody("read"));
    if (prompt) answerPrompt(*prompt);
    return await(reply);
  }
};

TEST(DeviceGrant, AWrittenGrantIsReadBackAfterThePrompt) {
  Portal page;
  page.write();
  EXPECT_EQ(page.reader().openPrompts(), 0u) << "storing asks nobody";
  auto info = page.ask(channel, methodBody("info"));
  EXPECT_EQ(stringIn(info, "lookupHash"), hashA);
  EXPECT_EQ(stringIn(info, "grantId"), std::optional<std::string>("g-1"));
  EXPECT_EQ(boolIn(info, "touchID"), true);
  const auto sealed = page.item(Item::sealedAccount);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(std::search(sealed->begin(), sealed->end(), secret.begin(), secret.end()), sealed->end())
      << "the secret is not kept in the clear";

  auto reply = page.read();
  EXPECT_EQ(stringIn(reply, "lookupKey"), lookupKey);
  EXPECT_EQ(stringIn(reply, "secret"), secret);
  EXPECT_EQ(stringIn(reply, "label"), std::optional<std::string>("Desk"));
  // Exactly one reason is on record, so neither the write nor the info request prompted.
  EXPECT_EQ(page.reader().reasons(), std::vector<std::string>{"sign in to your Quellmoor Client Portal"});
  EXPECT_EQ(page.reader().lastFallbackTitle(), std::optional<std::string>(""));
}

TEST(DeviceGrant, ATamperedOrIncompleteGrantIsInvalidatedAndCleared) {
  struct Case {
    const char* why;
    std::function<void(Portal&)> spoil;
    bool prompts;
  };
  // Flips one bit of the sealed item. Offset 0 stands for the last byte, which lies in the tag;
  // other offsets count from the start. The ephemeral key fills bytes 0 to 64, the nonce starts at
  // 65 and the ciphertext at 77.
  auto flip = [](std::size_t offset) {
    return [offset](Portal& p) {
      auto sealed = *p.item(Item::sealedAccount);
      sealed[offset == 0 ? sealed.size() - 1 : offset] ^= 0x01;
      p.keychain().put(service, std::string(Item::sealedAccount), sealed);
    };
  };
  // The last column tells when the damage is noticed. A missing info or key item, or no enrolled
  // finger, is found before anyone is asked. Changed sealed bytes, replaced hardware or a changed
  // finger set only show once the prompt has succeeded.
  const std::vector<Case> cases{
      {"a flipped nonce byte", flip(65), true},
      {"a flipped ciphertext byte", flip(77), true},
      {"a flipped tag byte", flip(0), true},
      {"only the ephemeral key is left",
       [](Portal& p) {
         auto sealed = *p.item(Item::sealedAccount);
         // Cuts the item right after the ephemeral key, so nonce, ciphertext and tag are all
         // missing and the length has to be checked before they are read.
         sealed.resize(65);
         p.keychain().put(service, std::string(Item::sealedAccount), sealed);
       },
       true},
      {"the info item was deleted", [](Portal& p) { p.keychain().erase(service, std::string(Item::infoAccount)); },
       false},
      {"the key item was deleted", [](Portal& p) { p.keychain().erase(service, std::string(Item::keyAccount)); },
       false},
      {"the hardware was replaced", [](Portal& p) { p.shell.sim.keys.replaceHardware(); }, true},
      {"a finger was enrolled after the grant was written", [](Portal& p) { p.reader().setEnrolledFingers(2); }, true},
      {"no finger is enrolled any more", [](Portal& p) { p.reader().setEnrolledFingers(0); }, false},
  };
  for (const auto& row : cases) {
    Portal page;
    page.write();
    // The mark is set before the damage, so that there is something to survive when the grant is
    // cleared.
    EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("declineOffer"))));
    row.spoil(page);
    auto reply = page.read(row.prompts ? std::optional<PolicyOutcome>(PolicyOutcome()) : std::nullopt);
    EXPECT_EQ(errorOf(reply), std::optional<std::string>("INVALIDATED")) << row.why;
    EXPECT_FALSE(stringIn(reply, "secret")) << row.why;
    EXPECT_TRUE(page.grantItemsGone()) << row.why;
    EXPECT_TRUE(page.item(Item::declinedAccount)) << row.why << ": the declined mark stays";
    EXPECT_EQ(page.reader().reasons().size(), row.prompts ? 1u : 0u) << row.why;
  }
}

// Neither says anything about the grant: the page may ask again later.
TEST(DeviceGrant, AnUnreachableHardwareOrAnUnreadableKeychainAnswersUnavailableAndKeepsTheGrant) {
  struct Case {
    const char* why;
    std::function<void(Portal&, bool)> fail;
    bool prompts;
  };
  const std::vector<Case> cases{
      {"the security hardware does not answer", [](Portal& p, bool on) { p.shell.sim.keys.setAvailable(!on); }, true},
      {"the keychain cannot be read", [](Portal& p, bool on) { p.keychain().failReadsOf(service, on); }, false},
  };
  for (const auto& row : cases) {
    Portal page;
    page.write();
    const auto sealed = page.item(Item::sealedAccount);
    const auto removals = page.keychain().removeRequests().size();  // the write replaced its items
    row.fail(page, true);
    auto reply = page.read(row.prompts ? std::optional<PolicyOutcome>(PolicyOutcome()) : std::nullopt);
    EXPECT_EQ(errorOf(reply), std::optional<std::string>("UNAVAILABLE")) << row.why;
    EXPECT_EQ(page.keychain().removeRequests().size(), removals) << row.why << ": nothing is removed";
    if (!row.prompts) {
      EXPECT_EQ(errorOf(page.ask(channel, writeBody(hashB))), std::optional<std::string>("UNAVAILABLE"))
          << row.why << ": a write does not start afresh over items it could not read";
      EXPECT_EQ(page.keychain().removeRequests().size(), removals) << row.why;
      EXPECT_EQ(page.shell.sim.keys.keysMade(), 1) << row.why;
    }
    row.fail(page, false);
    EXPECT_EQ(page.item(Item::sealedAccount), sealed) << row.why;
    EXPECT_EQ(stringIn(page.read(), "secret"), secret) << row.why << ": it opens once the device answers again";
  }
}

TEST(DeviceGrant, ACanceledPromptKeepsTheGrant) {
  Portal page;
  page.write();
  EXPECT_EQ(errorOf(page.read(PolicyOutcome(sim::laError(LAErrorCode::userCancel)))),
            std::optional<std::string>("CANCELED"));
  EXPECT_TRUE(page.item(Item::sealedAccount));
  // The second read succeeds with the items of the first write: a canceled prompt must not be
  // treated like a damaged grant, which would be cleared.
  EXPECT_EQ(stringIn(page.read(), "secret"), secret);
}

TEST(DeviceGrant, TheSameLookupHashKeepsTheKeyAndANewOneMakesANewKey) {
  Portal page;
  page.write(hashA);
  // Snapshots between the two writes: with the same hash both key items must stay byte for byte
  // the same, while the sealed item must change.
  const auto key = page.item(Item::keyAccount);
  const auto publicKey = page.item(Item::publicAccount);
  const auto sealed = page.item(Item::sealedAccount);
  page.write(hashA);
  EXPECT_EQ(page.item(Item::keyAccount), key);
  EXPECT_EQ(page.item(Item::publicAccount), publicKey);
  EXPECT_NE(page.item(Item::sealedAccount), sealed) << "sealed afresh: new ephemeral key and nonce";
  EXPECT_EQ(page.shell.sim.keys.keysMade(), 1);
  page.write(hashB);
  EXPECT_NE(page.item(Item::keyAccount), key);
  // Three writes have made two keys: one for hashA, used twice, and one for hashB.
  EXPECT_EQ(page.shell.sim.keys.keysMade(), 2);
  EXPECT_EQ(stringIn(page.ask(channel, methodBody("info")), "lookupHash"), hashB);
  // Reads through the new key, so the last write must have sealed the secret to it and not to the
  // replaced one.
  EXPECT_EQ(stringIn(page.read(), "secret"), secret);
}

TEST(DeviceGrant, WithoutAnEnrolledFingerThePasswordGuardsTheGrant) {
  Portal page;
  // Set before the write, because the protection is chosen when the grant is stored and recorded
  // in its info item.
  page.reader().setEnrolledFingers(0);
  page.write();
  EXPECT_EQ(boolIn(page.ask(channel, methodBody("info")), "touchID"), false);
  auto info = readDeviceGrantInfoRecord(page.item(Item::infoAccount));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->protection, DeviceGrantProtection::password);
  // Enrolling a finger now changes the set. A grant written under a finger would be invalidated by
  // such a change; this one must stay readable.
  page.reader().setEnrolledFingers(1);
  EXPECT_EQ(stringIn(page.read(), "secret"), secret) << "a key bound to no finger set survives enrolment changes";
  EXPECT_EQ(page.reader().lastFallbackTitle(), std::nullopt) << "the password stays on offer";
}

TEST(DeviceGrant, WritesRefuseWithoutHardwareOrWhenStorageFails) {
  struct Case {
    const char* why;
    std::function<void(Portal&)> arrange;
    const char* refusal;
  };
  // The two refusals differ in kind: UNAVAILABLE when the device has no hardware or nothing to
  // guard a grant with, UNKNOWN when an operation that should work fails.
  const std::vector<Case> cases{
      {"no security hardware", [](Portal& p) { p.shell.sim.keys.setAvailable(false); }, "UNAVAILABLE"},
      {"no password and no finger",
       [](Portal& p) {
         p.reader().setEnrolledFingers(0);
         p.reader().setPasscode(false);
       },
       "UNAVAILABLE"},
      {"the hardware fails to make the key", [](Portal& p) { p.shell.sim.keys.failCreates(true); }, "UNKNOWN"},
      {"the keychain refuses every add", [](Portal& p) { p.keychain().failAddsOf(service); }, "UNKNOWN"},
  };
  for (const auto& row : cases) {
    Portal page;
    row.arrange(page);
    // Asks directly instead of calling page.write(), which treats a refusal as a test failure.
    EXPECT_EQ(errorOf(page.ask(channel, writeBody(hashA))), std::optional<std::string>(row.refusal)) << row.why;
    EXPECT_TRUE(page.grantItemsGone()) << row.why << ": no half-made key left referenced";
  }
}

TEST(DeviceGrant, OneReadPromptAtATimeAndWritesAreNeverHeldBack) {
  Portal page;
  page.write();
  auto first = page.post(channel, methodBody("read"));
  // The first prompt must really be open before the second request is posted, or the test would
  // not show that an open prompt is what blocks it.
  ASSERT_TRUE(page.reader().waitForOpenPrompts(1));
  auto second = page.post(channel, methodBody("read"));
  // Read without waiting: the refusal has to be there already, not queued behind the open prompt.
  EXPECT_EQ(errorOf(**second), std::optional<std::string>("UNKNOWN"));
  // Uses the same hash, so the key stays and the read still in progress can open the grant.
  EXPECT_TRUE(bodyOf(page.ask(channel, writeBody(hashA))));
  // Here nullopt means an outcome without an error, that is, success; in read() it means that no
  // prompt is expected.
  page.answerPrompt(std::nullopt);
  EXPECT_EQ(stringIn(page.await(first), "secret"), secret);
  EXPECT_EQ(page.reader().reasons().size(), 1u);
}

TEST(DeviceGrant, ReadsUnderTheLockAreUnavailableButWritesGoOn) {
  Portal page;
  page.write();
  page.lockByAbsence();
  EXPECT_EQ(errorOf(page.ask(channel, methodBody("read"))), std::optional<std::string>("UNAVAILABLE"));
  // The refusal comes before any prompt, so nobody is asked for a finger under the lock.
  EXPECT_EQ(page.reader().reasons().size(), 0u);
  EXPECT_TRUE(bodyOf(page.ask(channel, writeBody(hashA))));
}

TEST(DeviceGrant, TheDeclinedMarkOutlivesClearing) {
  Portal page;
  EXPECT_EQ(boolIn(page.ask(channel, methodBody("offerDeclined")), "declined"), false);
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("declineOffer"))));
  EXPECT_EQ(page.item(Item::declinedAccount), std::optional(std::vector<std::uint8_t>{0x31}));
  // Gives clear something to remove and shows that storing a grant does not reset the mark either.
  page.write();
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("clear"))));
  EXPECT_TRUE(page.grantItemsGone());
  // With no grant stored, info answers an empty body and not an error.
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("info")))->empty());
  EXPECT_EQ(boolIn(page.ask(channel, methodBody("offerDeclined")), "declined"), true);
  // The grant is already gone, yet clear must still report that the keychain refuses removals and
  // not answer with success.
  page.keychain().failRemovesOf(service);
  EXPECT_EQ(errorOf(page.ask(channel, methodBody("clear"))), std::optional<std::string>("UNKNOWN"));
}

TEST(DeviceGrant, EveryRequestWorksThroughTheOrdinaryKeychain) {
  Portal page;
  // Set before the first write, so storing, reading, declining and clearing all run with the
  // protected keychain missing.
  page.keychain().setProtectedKeychainMissing(true);
  page.write();
  EXPECT_EQ(stringIn(page.ask(channel, methodBody("info")), "lookupHash"), hashA);
  EXPECT_EQ(stringIn(page.read(), "secret"), secret);
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("declineOffer"))));
  EXPECT_EQ(boolIn(page.ask(channel, methodBody("offerDeclined")), "declined"), true);
  EXPECT_TRUE(bodyOf(page.ask(channel, methodBody("clear"))));
  EXPECT_TRUE(page.grantItemsGone());
}

TEST(DeviceGrant, AvailabilityAndStrangersAnswers) {
  struct Case {
    const char* why;
    std::function<void(Portal&)> arrange;
    bool available;
    bool touchID;
  };
  const std::vector<Case> cases{
      {"finger and password", [](Portal&) {}, true, true},
      {"password only", [](Portal& p) { p.reader().setEnrolledFingers(0); }, true, false},
      {"no hardware", [](Portal& p) { p.shell.sim.keys.setAvailable(false); }, false, false},
  };
  for (const auto& row : cases) {
    Portal page;
    row.arrange(page);
    auto reply = page.ask(channel, methodBody("isAvailable"));
    EXPECT_EQ(boolIn(reply, "available"), row.available) << row.why;
    EXPECT_EQ(boolIn(reply, "touchID"), row.touchID) << row.why;
  }
  Portal page;
  // The last argument posts from a frame that is not the main one. It is refused, although the
  // same request from the main frame would get a body.
  auto fromIframe = page.await(page.post(channel, methodBody("info"), false));
  EXPECT_EQ(errorOf(fromIframe), std::optional<std::string>("UNKNOWN"));
  EXPECT_EQ(errorOf(page.ask(channel, writeBody(hashA, R"(,"grantId":null)"))), std::optional<std::string>("UNKNOWN"));
}

}  // namespace
}  // namespace qlm::testing
