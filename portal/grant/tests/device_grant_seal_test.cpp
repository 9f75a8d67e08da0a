// Sealing to a hardware key (the simulated one) and opening again: fresh
// bytes every time, the layout's bounds, and no use of the key for input too
// short to hold a sealed grant.
#include "portal/grant/device_grant_records.hpp"
#include "portal/grant/device_grant_seal.hpp"
#include "portal/platform/sim/sim_keys.hpp"

#include <gtest/gtest.h>

namespace qlm {
namespace {

// A key-agreement key in simulated hardware, with a policy context whose prompt has already been
// answered. A test makes its own, so keys and use counts are not shared between tests.
struct Recipient {
  Recipient() {
    key = *keys.createKey(HardwareKeyPurpose::keyAgreement, {});
    context = evaluator.makeContext();
    std::thread owner([this] {
      context->evaluatePolicy(AuthenticationPolicy::deviceOwnerAuthentication, "test",
                              Once<PolicyOutcome>([](PolicyOutcome) {}, PolicyOutcome()));
    });
    // Joined before the answer is given, so that the prompt has been asked by the time
    // evaluator.answer runs; nullopt answers it without an error.
    owner.join();
    evaluator.answer(std::nullopt);
  }
  sim::SimHardwareKeys keys;
  sim::SimPolicyEvaluator evaluator;
  HardwareKey key;
  std::shared_ptr<PolicyContext> context;
};

// Must stay well formed: the tests dereference deviceGrantPlaintext(material) unchecked.
const DeviceGrantMaterial material{"ql_" + std::string(43, 'L'), "qs_" + std::string(43, 'S'), "Desk", std::nullopt};

TEST(DeviceGrantSeal, SealingTwiceGivesOtherBytesThatOpenToTheSameMaterial) {
  Recipient recipient;
  const auto plaintext = *deviceGrantPlaintext(material);
  const auto first = deviceGrantSeal(plaintext, recipient.key.publicKey);
  const auto second = deviceGrantSeal(plaintext, recipient.key.publicKey);
  ASSERT_TRUE(first && second);
  // Ephemeral public key, nonce, ciphertext as long as the plaintext, then tag. This material
  // makes 135 bytes of JSON, so the sealed form has 65 + 12 + 135 + 16 = 228.
  EXPECT_EQ(first->size(), 65 + 12 + plaintext.size() + 16);
  EXPECT_NE(std::vector(first->begin(), first->begin() + 65), std::vector(second->begin(), second->begin() + 65))
      << "a fresh ephemeral key";
  EXPECT_NE(std::vector(first->begin() + 65, first->begin() + 77),
            std::vector(second->begin() + 65, second->begin() + 77))
      << "a fresh nonce";
  EXPECT_EQ(deviceGrantOpen(*first, recipient.keys, recipient.key.dataRepresentation, *recipient.context), material);
  EXPECT_EQ(deviceGrantOpen(*second, recipient.keys, recipient.key.dataRepresentation, *recipient.context), material);
}

TEST(DeviceGrantSeal, ShortOrForeignInputOpensToNothing) {
  Recipient recipient;
  const auto sealed = *deviceGrantSeal(*deviceGrantPlaintext(material), recipient.key.publicKey);
  struct Case {
    const char* why;
    std::vector<std::uint8_t> bytes;
    bool usesKey;
  };
  // usesKey marks how far opening gets. With nothing after the 65 key bytes it stops before the
  // hardware key; one byte more and the key is used, although the result is still nothing.
  const std::vector<Case> cases{
      {"nothing", {}, false},
      {"the ephemeral key alone", std::vector(sealed.begin(), sealed.begin() + 65), false},
      {"the ephemeral key and one byte", std::vector(sealed.begin(), sealed.begin() + 66), true},
      {"the tag cut off", std::vector(sealed.begin(), sealed.end() - 16), true},
      {"not a curve point in front",
       [&] {
         auto bytes = sealed;
         // Byte 10 lies within the 65-byte ephemeral key, so the point is spoiled and opening ends
         // before the hardware key is used.
         bytes[10] ^= 0xFF;
         return bytes;
       }(),
       false},
  };
  for (const auto& row : cases) {
    // The count runs on across the rows, as they share one recipient, so a row is judged by its
    // increase.
    const int before = recipient.keys.uses();
    EXPECT_FALSE(deviceGrantOpen(row.bytes, recipient.keys, recipient.key.dataRepresentation, *recipient.context))
        << row.why;
    EXPECT_EQ(recipient.keys.uses() > before, row.usesKey) << row.why;
  }
  // The length is right, but the bytes are no point on the curve, so sealing must fail rather than
  // return bytes.
  EXPECT_FALSE(deviceGrantSeal(*deviceGrantPlaintext(material), std::vector<std::uint8_t>(65, 0x04)))
      << "a recipient that is no curve point";
}

}  // namespace
}  // namespace qlm
