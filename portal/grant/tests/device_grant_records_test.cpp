/*
 * Checks the stored forms of a grant and the small decisions around them, without a key, a
 * keychain or a prompt. Material and info are written as compact JSON with sorted members and must
 * read back to equal values; the readers then get damaged, incomplete or extended bytes and must
 * give nothing rather than a partial record. The remaining tests fix how enrolment leads to a
 * protection, how that protection picks the prompt's policy and affects the refusal for an error
 * code, and which reply bodies result.
 */
#include "portal/grant/device_grant_answers.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_records.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {

const std::string lookupKey = std::string(deviceGrantLookupPrefix) + std::string(43, 'L');
const std::string secret = std::string(deviceGrantSecretPrefix) + std::string(43, 'S');
// Well formed like `secret` but with another body, so a mix-up of the two members shows in the
// comparisons.
const std::string pending = std::string(deviceGrantSecretPrefix) + std::string(43, 'P');
const std::string lookupHash(64, 'c');

// Optional because the readers take optional bytes: nullopt stands for no stored item, while an
// empty text gives an empty vector, and the rows try both.
std::optional<std::vector<std::uint8_t>> bytesOf(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}
std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

TEST(DeviceGrantPlaintext, IsSortedCompactJsonThatReadsBack) {
  // The label mixes a two-byte character, quotes and a slash to show what the writer escapes.
  DeviceGrantMaterial full{lookupKey, secret, "Caf\xC3\xA9 \"Mac\" / 2", pending};
  auto bytes = deviceGrantPlaintext(full);
  ASSERT_TRUE(bytes);
  // Only the quotes gain a backslash; the é stays as its two bytes and the slash stays bare. The
  // literal is cut in three because \xC3 inside a raw string would be four plain characters, not a
  // byte.
  EXPECT_EQ(textOf(*bytes), R"({"label":"Caf)"
                            "\xC3\xA9"
                            R"( \"Mac\" / 2","lookupKey":")" +
                                lookupKey + R"(","pendingSecret":")" + pending + R"(","secret":")" + secret + R"("})");
  EXPECT_EQ(readDeviceGrantPlaintext(bytes), full);

  DeviceGrantMaterial bare{lookupKey, secret, std::nullopt, std::nullopt};
  auto bareBytes = deviceGrantPlaintext(bare);
  ASSERT_TRUE(bareBytes);
  // Absent members are left out altogether. Written as null they would make the record unreadable,
  // since the reader refuses a null label.
  EXPECT_EQ(textOf(*bareBytes), R"({"lookupKey":")" + lookupKey + R"(","secret":")" + secret + R"("})");
  EXPECT_EQ(readDeviceGrantPlaintext(bareBytes), bare);
}

TEST(DeviceGrantPlaintext, IsOnlyMadeFromWellFormedMaterial) {
  struct Row {
    DeviceGrantMaterial material;
    bool made;
    const char* why;
  };
  // The writer checks the form of every member again, whatever the parser has already done, so a
  // malformed one gives no bytes at all. It does not compare the two secrets: an equal pair is
  // well formed and passes.
  const Row rows[] = {
      {{lookupKey, secret, std::nullopt, secret}, true, "a pending secret equal to the secret is not compared here"},
      {{secret, secret, std::nullopt, std::nullopt}, false, "lookup key with the secrets' prefix"},
      {{lookupKey, lookupKey, std::nullopt, std::nullopt}, false, "secret with the lookup keys' prefix"},
      {{lookupKey, secret, "", std::nullopt}, false, "empty label"},
      {{lookupKey, secret, std::string(65, 'x'), std::nullopt}, false, "long label"},
      {{lookupKey, secret, std::nullopt, "qs_short"}, false, "malformed pending secret"},
  };
  for (const auto& row : rows) EXPECT_EQ(deviceGrantPlaintext(row.material).has_value(), row.made) << row.why;
}

TEST(DeviceGrantPlaintext, StoredBytesAreReadStrictly) {
  // The two members without braces, so that rows can append a further member or leave the closing
  // brace off.
  const std::string required = R"("lookupKey":")" + lookupKey + R"(","secret":")" + secret + "\"";
  struct Row {
    std::optional<std::vector<std::uint8_t>> bytes;
    bool reads;
    const char* why;
  };
  // Reading is looser than writing in one respect, the order of members. Otherwise it is strict:
  // an unknown member spoils a record whose known members are all good. The "\n" in the label row
  // is an escape inside the JSON and becomes a line feed only on decoding.
  const Row rows[] = {
      {bytesOf("{" + required + "}"), true, "the two required members"},
      {bytesOf(R"({"secret":")" + secret + R"(","lookupKey":")" + lookupKey + R"("})"), true, "another order"},
      {bytesOf(R"({"label":"a","lookupKey":")" + lookupKey + R"(","pendingSecret":")" + pending + R"(","secret":")" +
               secret + R"(","x":"y"})"),
       false, "a fifth member"},
      {bytesOf("{" + required + R"(,"extra":1})"), false, "an unknown member"},
      {bytesOf(R"({"lookupKey":")" + lookupKey + R"("})"), false, "secret missing"},
      {bytesOf(R"({"secret":")" + secret + R"("})"), false, "lookup key missing"},
      {bytesOf("{" + required + R"(,"label":null})"), false, "null label"},
      {bytesOf("{" + required + R"(,"label":"\n"})"), false, "label of a line feed"},
      {bytesOf("{" + required + R"(,"pendingSecret":5})"), false, "number pending secret"},
      {bytesOf("{" + required + R"(,"pendingSecret":")" + secret + "\"}"), true,
       "a pending secret equal to the secret is not compared on reading either"},
      {bytesOf(R"({"lookupKey":")" + lookupKey + R"(","secret":"qs_"})"), false, "malformed secret"},
      {bytesOf("[]"), false, "not an object"},
      {bytesOf("{" + required), false, "truncated"},
      {bytesOf(""), false, "empty"},
      {std::nullopt, false, "no bytes"},
  };
  for (const auto& row : rows) EXPECT_EQ(readDeviceGrantPlaintext(row.bytes).has_value(), row.reads) << row.why;
}

TEST(DeviceGrantInfoRecord, IsSortedCompactJsonThatReadsBack) {
  // Sorted order puts grantId before lookupHash and protection, although the struct starts with
  // the hash.
  DeviceGrantInfo withId{lookupHash, "grant-7", DeviceGrantProtection::password};
  auto bytes = deviceGrantInfoRecord(withId);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(textOf(*bytes), R"({"grantId":"grant-7","lookupHash":")" + lookupHash + R"(","protection":"password"})");
  EXPECT_EQ(readDeviceGrantInfoRecord(bytes), withId);

  DeviceGrantInfo withoutId{lookupHash, std::nullopt, DeviceGrantProtection::touchID};
  auto bare = deviceGrantInfoRecord(withoutId);
  ASSERT_TRUE(bare);
  EXPECT_EQ(textOf(*bare), R"({"lookupHash":")" + lookupHash + R"(","protection":"touchID"})");
  EXPECT_EQ(readDeviceGrantInfoRecord(bare), withoutId);

  // The writer refuses what the reader would refuse: an upper-case hash, and a grant id that is
  // present but empty. No grant id at all is fine, as the record above shows.
  EXPECT_FALSE(deviceGrantInfoRecord({std::string(64, 'C'), std::nullopt, DeviceGrantProtection::touchID}));
  EXPECT_FALSE(deviceGrantInfoRecord({lookupHash, "", DeviceGrantProtection::touchID}));
}

TEST(DeviceGrantInfoRecord, StoredBytesAreReadStrictly) {
  const std::string hash = R"("lookupHash":")" + lookupHash + "\"";
  struct Row {
    std::string text;
    bool reads;
    const char* why;
  };
  // The rows with a grant id place it after protection, out of sorted order, and the 64-character
  // one still reads, so order does not matter here either. "label" belongs to the sealed material
  // and is refused as a foreign member in this record.
  const Row rows[] = {
      {"{" + hash + R"(,"protection":"touchID"})", true, "touchID"},
      {"{" + hash + R"(,"protection":"TouchID"})", false, "protection in another letter case"},
      {"{" + hash + R"(,"protection":"faceID"})", false, "unknown protection"},
      {"{" + hash + R"(,"protection":true})", false, "boolean protection"},
      {"{" + hash + "}", false, "protection missing"},
      {R"({"protection":"password"})", false, "lookup hash missing"},
      {"{" + hash + R"(,"protection":"password","grantId":null})", false, "null grant id"},
      {"{" + hash + R"(,"protection":"password","grantId":"a b"})", false, "malformed grant id"},
      {"{" + hash + R"(,"protection":"password","grantId":")" + std::string(64, 'g') + "\"}", true,
       "64-character grant id"},
      {"{" + hash + R"(,"protection":"password","grantId":")" + std::string(65, 'g') + "\"}", false,
       "65-character grant id"},
      {"{" + hash + R"(,"protection":null})", false, "null protection"},
      {"{" + hash + R"(,"protection":"password","label":"x"})", false, "a member outside the three"},
      {R"({"lookupHash":"ABC","protection":"password"})", false, "malformed lookup hash"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(readDeviceGrantInfoRecord(bytesOf(row.text)).has_value(), row.reads) << row.why;
  EXPECT_FALSE(readDeviceGrantInfoRecord(std::nullopt));
}

// With fingers enrolled the biometrics-only policy applies; without them the wider owner policy,
// which accepts the account password, keeps the grant usable. The raw names are matched with their
// letter case, because they are what the info record stores.
TEST(DeviceGrantProtection, FollowsEnrolmentAndChoosesThePolicy) {
  EXPECT_EQ(deviceGrantProtection(true), DeviceGrantProtection::touchID);
  EXPECT_EQ(deviceGrantProtection(false), DeviceGrantProtection::password);
  EXPECT_EQ(deviceGrantPolicy(DeviceGrantProtection::touchID),
            AuthenticationPolicy::deviceOwnerAuthenticationWithBiometrics);
  EXPECT_EQ(deviceGrantPolicy(DeviceGrantProtection::password), AuthenticationPolicy::deviceOwnerAuthentication);
  EXPECT_EQ(deviceGrantProtectionFromRawValue("touchID"), DeviceGrantProtection::touchID);
  EXPECT_EQ(deviceGrantProtectionFromRawValue("Password"), std::nullopt);
}

TEST(DeviceGrantRefusal, LostFingersInvalidateOnlyAFingerBoundKey) {
  using P = DeviceGrantProtection;
  using R = StaffDeviceKeyRefusal;
  struct Row {
    std::int64_t code;
    P protection;
    R refusal;
    const char* why;
  };
  // Code -7 is the one tried with both protections. A key bound to fingers is lost once none is
  // enrolled, so the answer is invalidated; a password key does not depend on them, so the same
  // code only means unavailable.
  const Row rows[] = {
      {-7, P::touchID, R::invalidated, "not enrolled, finger-bound key"},
      {-7, P::password, R::unavailable, "not enrolled, password key"},
      {-6, P::touchID, R::unavailable, "no sensor"},
      {-8, P::touchID, R::unavailable, "lockout"},
      {-2, P::touchID, R::canceled, "user cancel"},
      {-3, P::password, R::canceled, "fallback"},
      {-10, P::touchID, R::unknown, "code outside the table"},
  };
  // Rows run through both overloads, the bare code and the error with its domain, so that the two
  // cannot drift apart.
  for (const auto& row : rows) {
    EXPECT_EQ(deviceGrantRefusal(static_cast<LAErrorCode>(row.code), row.protection), row.refusal) << row.why;
    EXPECT_EQ(deviceGrantRefusal(AuthenticationError{std::string(laErrorDomain), row.code}, row.protection),
              row.refusal)
        << row.why;
  }
  EXPECT_EQ(deviceGrantRefusal(std::nullopt, P::touchID), R::unknown) << "no error";
  // Error codes mean something only within their domain: -7 from elsewhere must not be taken for
  // lost fingers and reported as an invalidated key.
  EXPECT_EQ(deviceGrantRefusal(AuthenticationError{"NSOSStatusErrorDomain", -7}, P::touchID), R::unknown)
      << "same code in another domain";
}

TEST(DeviceGrantAnswers, BodiesOfTheRequests) {
  using B = StaffDeviceKeyReplyBody;
  // A false first argument turns both values off, even with the other two true. When it is true,
  // "available" needs the second or the third, and "touchID" follows the third.
  EXPECT_EQ(deviceGrantAvailabilityAnswer(false, true, true), (B{{"available", false}, {"touchID", false}}));
  EXPECT_EQ(deviceGrantAvailabilityAnswer(true, true, false), (B{{"available", true}, {"touchID", false}}));
  EXPECT_EQ(deviceGrantAvailabilityAnswer(true, false, true), (B{{"available", true}, {"touchID", true}}));
  EXPECT_EQ(deviceGrantAvailabilityAnswer(true, false, false), (B{{"available", false}, {"touchID", false}}));

  DeviceGrantInfo info{lookupHash, "g1", DeviceGrantProtection::password};
  // "touchID" comes from the protection recorded in the info: password gives false here, and the
  // touchID record below gives true.
  EXPECT_EQ(deviceGrantInfoAnswer(true, true, info),
            (B{{"lookupHash", lookupHash}, {"touchID", false}, {"grantId", std::string("g1")}}));
  EXPECT_EQ(
      deviceGrantInfoAnswer(true, true, DeviceGrantInfo{lookupHash, std::nullopt, DeviceGrantProtection::touchID}),
      (B{{"lookupHash", lookupHash}, {"touchID", true}}));
  // Key, sealed grant and readable info must all be there; with one missing the body is empty, not
  // partly filled.
  EXPECT_EQ(deviceGrantInfoAnswer(false, true, info), B{}) << "no key";
  EXPECT_EQ(deviceGrantInfoAnswer(true, false, info), B{}) << "no sealed grant";
  EXPECT_EQ(deviceGrantInfoAnswer(true, true, std::nullopt), B{}) << "no readable info";

  // Optional members of the material are left out of the reply when absent, so the page gets no
  // null for them.
  EXPECT_EQ(deviceGrantMaterialAnswer({lookupKey, secret, std::nullopt, std::nullopt}),
            (B{{"lookupKey", lookupKey}, {"secret", secret}}));
  EXPECT_EQ(
      deviceGrantMaterialAnswer({lookupKey, secret, "Mac", pending}),
      (B{{"lookupKey", lookupKey}, {"secret", secret}, {"label", std::string("Mac")}, {"pendingSecret", pending}}));
  EXPECT_EQ(deviceGrantDeclinedAnswer(false), (B{{"declined", false}}));
}
