/*
 * Feeds message bodies to parseDeviceGrantMessage and checks which ones give a request and what
 * that request holds. Write requests come from writeBody, which starts from a valid set of members
 * and applies a row's changes, so a refusal can be traced to the changed member. Values go in as
 * raw JSON: strings need quoted(), while null, true and numbers are given bare. Requests without
 * material are spelled out in the tests, since they consist of version and method alone.
 */
#include "portal/core/tests/padded_message.hpp"
#include "portal/grant/device_grant_formats.hpp"
#include "portal/grant/device_grant_message.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace qlm;

namespace {

const std::string lookupKey = std::string(deviceGrantLookupPrefix) + std::string(43, 'L');
const std::string secret = std::string(deviceGrantSecretPrefix) + std::string(43, 'S');
// Same prefix and length as `secret`, differing in the last character alone (42 S and a T), so
// both pass the form check and only a comparison of the whole text tells them apart.
const std::string otherSecret = std::string(deviceGrantSecretPrefix) + std::string(42, 'S') + "T";
const std::string lookupHash(64, 'a');

std::optional<DeviceGrantRequest> parse(const std::string& text) {
  return parseDeviceGrantMessage(ScriptBody::ofText(text));
}

// A write request from members given as raw JSON values; a member set to nullopt is left out.
std::string writeBody(std::map<std::string, std::optional<std::string>> changes = {}) {
  // The map holds a key once, so a change replaces the default value instead of writing the member
  // twice, and the members come out in key order.
  std::map<std::string, std::optional<std::string>> members{{"v", "1"},
                                                            {"method", "\"write\""},
                                                            {"lookupKey", "\"" + lookupKey + "\""},
                                                            {"secret", "\"" + secret + "\""},
                                                            {"lookupHash", "\"" + lookupHash + "\""}};
  // A nullopt is stored here rather than erased; the loop below then skips it, which is how a row
  // drops a required member.
  for (auto& [key, value] : changes) members[key] = value;
  std::string body = "{";
  for (const auto& [key, value] : members) {
    if (!value) continue;
    // Anything longer than the opening brace means a member is already written. With lookupHash
    // dropped, lookupKey comes first and gets no comma in front, so the text stays valid JSON and
    // the refusal is for the missing member.
    if (body.size() > 1) body += ",";
    body += "\"" + key + "\":" + *value;
  }
  return body + "}";
}

// Adds the quotes and escapes nothing: a text holding a quote or a control character must arrive
// with its JSON escapes already written, as the label rows do.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Null both for a failed parse and for a method other than write. The pointer leads into the
// optional passed in, so callers keep the request in a named variable for as long as they use the
// pointer.
const DeviceGrantRequest::Write* writeOf(const std::optional<DeviceGrantRequest>& request) {
  return request ? std::get_if<DeviceGrantRequest::Write>(&request->value) : nullptr;
}

}  // namespace

TEST(DeviceGrantMessage, BareMethodsTakeExactlyVersionAndMethod) {
  for (auto method : allDeviceGrantMethods) {
    // A write needs its tokens and hash as well, so version and method alone would not parse; its
    // key set has a test of its own.
    if (method == DeviceGrantMethod::write) continue;
    // Left without the closing brace so that the same start serves two bodies: "}" completes the
    // accepted one, and a "rid" member with its brace makes the one refused for a third key.
    const std::string base = R"({"v":1,"method":")" + std::string(toRawValue(method)) + "\"";
    auto request = parse(base + "}");
    ASSERT_TRUE(request) << toRawValue(method);
    EXPECT_EQ(request->method(), method);
    EXPECT_FALSE(parse(base + R"(,"rid":1})")) << toRawValue(method) << " with a third key";
  }
  EXPECT_FALSE(parse(R"({"v":1})")) << "no method";
  EXPECT_FALSE(parse(R"({"method":"clear"})")) << "no version";
}

TEST(DeviceGrantMessage, BodyIsBoundedJsonTextCountedInBytes) {
  const std::string bare = R"({"v":1,"method":"clear"})";
  std::string withLabel = writeBody({{"label", "\"Caf\xC3\xA9 Mac\""}});  // é is two bytes
  struct Row {
    ScriptBody body;
    bool parses;
    const char* why;
  };
  // The é makes the label rows one byte longer than their character count. At 2049 bytes that body
  // has 2048 characters, so a limit counted in characters would let it through; the row holds the
  // limit to bytes.
  const Row rows[] = {
      {ScriptBody::ofText(paddedTo(bare, 2048)), true, "exactly 2048 bytes"},
      {ScriptBody::ofText(paddedTo(bare, 2049)), false, "2049 bytes"},
      {ScriptBody::ofText(paddedTo(withLabel, 2048)), true, "2048 bytes with a multi-byte label"},
      {ScriptBody::ofText(paddedTo(withLabel, 2049)), false, "2049 bytes, 2048 characters"},
      {ScriptBody::ofText(""), false, "empty text"},
      {ScriptBody::notText(), false, "not text"},
      {ScriptBody::ofText("[]"), false, "array at the top"},
  };
  for (const auto& row : rows) EXPECT_EQ(parseDeviceGrantMessage(row.body).has_value(), row.parses) << row.why;
}

TEST(DeviceGrantMessage, VersionAndMethodAreStrict) {
  struct Row {
    std::string body;
    const char* why;
  };
  // The rows differ from the accepted clear request in one value each. A boolean is listed because
  // true converts easily to the number 1, and must still not count as the version.
  const Row rows[] = {
      {R"({"v":true,"method":"clear"})", "boolean version"},
      {R"({"v":"1","method":"clear"})", "string version"},
      {R"({"v":2,"method":"clear"})", "version 2"},
      {R"({"v":1.5,"method":"clear"})", "fractional version"},
      {R"({"v":1,"method":"Clear"})", "method in another letter case"},
      {R"({"v":1,"method":"CLEAR"})", "method in upper case"},
      {R"({"v":1,"method":"forget"})", "unknown method"},
      {R"({"v":1,"method":null})", "null method"},
  };
  for (const auto& row : rows) EXPECT_FALSE(parse(row.body)) << row.why;
  // The version is judged by its numeric value, not its spelling: 1.0 has no fraction and equals
  // 1, while 1.5 above is refused.
  EXPECT_TRUE(parse(R"({"v":1.0,"method":"clear"})")) << "1.0 is the integer one";
}

TEST(DeviceGrantMessage, WriteKeySetIsRequiredPlusOptional) {
  struct Row {
    std::map<std::string, std::optional<std::string>> changes;
    bool parses;
    const char* why;
  };
  // Absent and null are different things here: an optional member may be left out, but once
  // present it must be a string. "GrantId" is added beside the defaults and fails as an unknown
  // key; it is not read as grantId, nor ignored.
  const Row rows[] = {
      {{}, true, "required keys only"},
      {{{"grantId", "\"g-1\""}, {"label", "\"Work Mac\""}, {"pendingSecret", quoted(otherSecret)}},
       true,
       "every optional key"},
      {{{"lookupHash", std::nullopt}}, false, "lookup hash missing"},
      {{{"lookupKey", std::nullopt}}, false, "lookup key missing"},
      {{{"secret", std::nullopt}}, false, "secret missing"},
      {{{"rid", "1"}}, false, "a key outside required and optional"},
      {{{"GrantId", "\"g-1\""}}, false, "an optional key in another letter case"},
      {{{"grantId", "null"}}, false, "null grant id"},
      {{{"label", "null"}}, false, "null label"},
      {{{"pendingSecret", "null"}}, false, "null pending secret"},
      {{{"grantId", "7"}}, false, "number grant id"},
      {{{"lookupKey", "true"}}, false, "boolean lookup key"},
      {{{"secret", "null"}}, false, "null secret"},
      {{{"lookupHash", "null"}}, false, "null lookup hash"},
      {{{"v", "true"}}, false, "boolean version on a write"},
  };
  for (const auto& row : rows) EXPECT_EQ(parse(writeBody(row.changes)).has_value(), row.parses) << row.why;
}

TEST(DeviceGrantMessage, WriteGivesTheMaterialUnchanged) {
  // The label has two spaces in front and one behind, so the comparison below fails if parsing
  // ever trims it.
  auto request = parse(
      writeBody({{"grantId", "\"g_1-A\""}, {"label", "\"  Work Mac \""}, {"pendingSecret", quoted(otherSecret)}}));
  const auto* write = writeOf(request);
  // Must be an ASSERT: the lines below dereference the pointer, and a mere EXPECT would carry on
  // with null.
  ASSERT_TRUE(write);
  EXPECT_EQ(request->method(), DeviceGrantMethod::write);
  EXPECT_EQ(write->material, (DeviceGrantMaterial{lookupKey, secret, "  Work Mac ", otherSecret}));
  EXPECT_EQ(write->lookupHash, lookupHash);
  EXPECT_EQ(write->grantId, "g_1-A");

  auto bareRequest = parse(writeBody());
  const auto* bare = writeOf(bareRequest);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->material, (DeviceGrantMaterial{lookupKey, secret, std::nullopt, std::nullopt}));
  EXPECT_EQ(bare->grantId, std::nullopt);
}

TEST(DeviceGrantMessage, TokensHaveTheServersForm) {
  const std::string lookup(deviceGrantLookupPrefix);
  const std::string secretPrefix(deviceGrantSecretPrefix);
  struct Row {
    std::string key;
    std::string value;
    bool parses;
    const char* why;
  };
  // The é rows pin down both ways of counting. 42 L and an é are 43 characters but 44 bytes; 41 L
  // and an é are 42 characters but 43 bytes. Either count alone would accept one of them, so the
  // characters themselves must be checked too. The hash row with 62 a and an é does the same for
  // 64 bytes.
  const Row rows[] = {
      {"lookupKey", lookup + "aZ09_-" + std::string(37, 'x'), true, "every character class"},
      {"lookupKey", lookup + std::string(42, 'L') + "=", false, "padded with ="},
      {"lookupKey", lookup + std::string(42, 'L'), false, "42 body characters"},
      {"lookupKey", lookup + std::string(44, 'L'), false, "44 body characters"},
      {"lookupKey", secretPrefix + std::string(43, 'L'), false, "the secrets' prefix"},
      {"lookupKey", "QL_" + std::string(43, 'L'), false, "prefix in upper case"},
      {"lookupKey", lookup + std::string(42, 'L') + "+", false, "standard base64 character"},
      {"lookupKey", lookup + std::string(42, 'L') + "\xC3\xA9", false, "43 characters, the last two bytes (44)"},
      {"lookupKey", lookup + std::string(41, 'L') + "\xC3\xA9", false, "42 characters making 43 bytes"},
      {"secret", lookup + std::string(43, 'S'), false, "secret with the lookup keys' prefix"},
      {"secret", secretPrefix + std::string(42, 'S'), false, "short secret"},
      {"lookupHash", std::string(64, 'f'), true, "64 lower-case hex digits"},
      {"lookupHash", std::string(64, 'F'), false, "upper-case hex"},
      {"lookupHash", std::string(63, 'a'), false, "63 characters"},
      {"lookupHash", std::string(65, 'a'), false, "65 characters"},
      {"lookupHash", std::string(63, 'a') + "g", false, "a letter past f"},
      {"lookupHash", std::string(62, 'a') + "\xC3\xA9", false, "63 characters making 64 bytes"},
      {"grantId", std::string(64, 'g'), true, "64-character grant id"},
      {"grantId", std::string(65, 'g'), false, "65-character grant id"},
      {"grantId", "", false, "empty grant id"},
      {"grantId", "g.1", false, "a dot in the grant id"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse(writeBody({{row.key, quoted(row.value)}})).has_value(), row.parses) << row.why;
  }
}

TEST(DeviceGrantMessage, LabelIsShortPlainTextWithoutReplacementCharacters) {
  // 64 characters but 128 bytes: the label's limit counts characters, unlike the limit on the
  // whole message.
  std::string accented;
  for (int i = 0; i < 64; ++i) accented += "\xC3\xA9";
  struct Row {
    std::string label;
    bool parses;
    const char* why;
  };
  const Row rows[] = {
      {std::string(64, 'm'), true, "64 characters"},
      {std::string(65, 'm'), false, "65 characters"},
      {accented, true, "64 two-byte characters"},
      {accented + "e", false, "65 characters, some multi-byte"},
      {"   ", false, "spaces only"},
      {" " + std::string(62, 'm') + " ", true, "64 characters counting the spaces around"},
      {" " + std::string(63, 'm') + " ", false, "65 once the spaces around are counted"},
      {"Work\\nMac", false, "a line feed"},
      {"Work\\tMac", false, "a tab"},
      {"Work \xEF\xBF\xBD Mac", false, "U+FFFD"},
      {"Work \\ufffd Mac", false, "U+FFFD written as an escape"},
      {"Work \\\"Mac\\\" / Caf\xC3\xA9", true, "quotes, slash and accents"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse(writeBody({{"label", quoted(row.label)}})).has_value(), row.parses) << row.why;
  }
}

// Parsing is where the two secrets are compared; deviceGrantPlaintext and its reader accept an
// equal pair, so nothing in those two would catch it later.
TEST(DeviceGrantMessage, PendingSecretMustDifferFromTheSecret) {
  EXPECT_FALSE(parse(writeBody({{"pendingSecret", quoted(secret)}}))) << "equal to the secret";
  EXPECT_TRUE(parse(writeBody({{"pendingSecret", quoted(otherSecret)}}))) << "a different secret";
  // A pending secret also has to have the secrets' own prefix; being different from the secret is
  // not enough.
  EXPECT_FALSE(parse(writeBody({{"pendingSecret", quoted(lookupKey)}}))) << "a lookup key";
}
