/*
 * Drives the parser that turns a posted script message into a typed request, or into nothing when
 * a rule is broken. The tests go from the outside in: size and JSON shape, version, method name,
 * the exact set of members, then the form of each value. Helpers build JSON text by joining
 * strings, so a row usually differs from an accepted request in one point. The last tests call the
 * sign argument check and the prompt wording directly, without a message around them.
 */
#include "portal/core/tests/padded_message.hpp"
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"
#include "portal/staffkey/staff_device_key_message.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {

const std::string alias = "qlm-staff-key-0123456789abcdef0123456789abcdef";
const std::string credentialId = std::string(staffDeviceCredentialPrefix) + std::string(43, 'A');

// Wraps the text as a script body; a body that is not text is built directly in the first test.
std::optional<StaffDeviceKeyRequest> parse(const std::string& text) {
  return parseStaffDeviceKeyMessage(ScriptBody::ofText(text));
}

// Passes pointer and length, so the bytes are encoded as they are, with no terminator added.
std::string encoded(std::string_view bytes) {
  return base64Encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The values are inserted without escaping. A row that writes \\n in C++ thus puts the JSON escape
// \n in the message, and the parser sees a real line feed in the value.
std::string signBody(const std::string& keyAlias, const std::string& data, const std::string& reason) {
  return R"({"v":1,"method":"sign","keyAlias":")" + keyAlias + R"(","data":")" + data + R"(","reason":")" + reason +
         R"("})";
}

// The line feed belongs to the label: data must begin with both, as the sign tests show.
const std::string signIn = std::string(staffDeviceKeySignInDomain) + "\n";
const std::string enroll = std::string(staffDeviceKeyEnrollDomain) + "\n";

}  // namespace

TEST(StaffDeviceKeyMessage, BodyIsBoundedJsonTextOfAnObject) {
  const std::string bare = R"({"v":1,"method":"isAvailable"})";
  struct Row {
    ScriptBody body;
    bool parses;
    const char* why;
  };
  // The two padded rows hold the same request and differ by one byte, so only the limit can tell
  // them apart. It is inclusive.
  const Row rows[] = {
      {ScriptBody::ofText(bare), true, "smallest well-formed request"},
      {ScriptBody::ofText(paddedTo(bare, 4096)), true, "exactly 4096 bytes"},
      {ScriptBody::ofText(paddedTo(bare, 4097)), false, "one byte over"},
      {ScriptBody::ofText(""), false, "empty text"},
      {ScriptBody::notText(), false, "an object posted directly, not JSON text"},
      {ScriptBody::ofText("[1]"), false, "array at the top"},
      {ScriptBody::ofText("\"isAvailable\""), false, "string at the top"},
      {ScriptBody::ofText(bare + "x"), false, "trailing garbage"},
  };
  for (const auto& row : rows) EXPECT_EQ(parseStaffDeviceKeyMessage(row.body).has_value(), row.parses) << row.why;
}

TEST(StaffDeviceKeyMessage, LimitCountsUtf8BytesOfMultiByteText) {
  // A sign request whose reason is ten two-byte characters, padded with white space inside the object.
  const std::string head = R"({"v":1,"method":"sign","keyAlias":")" + alias + R"(","data":")" +
                           base64Encode(std::vector<std::uint8_t>(signIn.begin(), signIn.end())) + R"(",)";
  std::string reason;
  for (int i = 0; i < 10; ++i) reason += "\xC3\xA9";
  const std::string tail = R"("reason":")" + reason + R"("})";
  // The padding makes up whatever the tail leaves, so the whole body has exactly the given size in
  // bytes.
  auto body = [&](std::size_t size) { return paddedTo(head, size - tail.size()) + tail; };
  ASSERT_EQ(body(4096).size(), 4096u);
  EXPECT_TRUE(parse(body(4096))) << "exactly 4096 bytes with multi-byte text";
  // Each of the ten characters takes two bytes, so 4097 bytes are 4087 characters. A limit that
  // counted characters would let this through.
  EXPECT_FALSE(parse(body(4097))) << "4097 bytes, though only 4087 characters";
}

TEST(StaffDeviceKeyMessage, VersionMustReadAsTheIntegerOne) {
  struct Row {
    const char* v;
    bool parses;
  };
  // The number is compared by value, so 1.0 passes as 1. The boolean true and the string "1" are
  // refused, although a loose conversion would turn both into 1.
  const Row rows[] = {{"1", true},  {"1.0", true},  {"true", false}, {"\"1\"", false}, {"2", false},
                      {"0", false}, {"1.5", false}, {"null", false}, {"-1", false},    {"[1]", false}};
  for (const auto& row : rows) {
    EXPECT_EQ(parse(std::string(R"({"v":)") + row.v + R"(,"method":"isAvailable"})").has_value(), row.parses)
        << "v = " << row.v;
  }
  EXPECT_FALSE(parse(R"({"method":"isAvailable"})")) << "no version";
}

TEST(StaffDeviceKeyMessage, BareMethodsTakeExactlyVersionAndMethod) {
  struct Row {
    const char* method;
    StaffDeviceKeyMethod expected;
  };
  const Row rows[] = {{"isAvailable", StaffDeviceKeyMethod::isAvailable},
                      {"createKey", StaffDeviceKeyMethod::createKey},
                      {"storedCredential", StaffDeviceKeyMethod::storedCredential},
                      {"clearCredential", StaffDeviceKeyMethod::clearCredential}};
  for (const auto& row : rows) {
    // The closing brace is left off so that the checks below can add a member.
    const std::string base = std::string(R"({"v":1,"method":")") + row.method + "\"";
    auto request = parse(base + "}");
    ASSERT_TRUE(request) << row.method;
    EXPECT_EQ(request->method(), row.expected) << row.method;
    EXPECT_FALSE(parse(base + R"(,"extra":1})")) << row.method << " with a third key";
    // keyAlias is well formed here and belongs to other methods, yet it is refused: the member set
    // must match the method, not just consist of known names.
    EXPECT_FALSE(parse(base + R"(,"keyAlias":")" + alias + "\"}")) << row.method << " with another method's key";
  }
}

TEST(StaffDeviceKeyMessage, MethodNamesMatchExactly) {
  // The entries are whole JSON values with their own quotes, so numbers, null and booleans can
  // stand in the method's place.
  const char* refused[] = {
      R"("IsAvailable")", R"("isavailable")", R"("ISAVAILABLE")", R"(" isAvailable")", R"("")", "1", "null", "true"};
  for (const char* method : refused) {
    EXPECT_FALSE(parse(std::string(R"({"v":1,"method":)") + method + "}")) << method;
  }
  EXPECT_FALSE(parse(R"({"v":1})")) << "no method";
  // Names and methods must convert both ways for the full list, so a method added to it without a
  // matching name fails here.
  for (auto method : allStaffDeviceKeyMethods) {
    EXPECT_EQ(staffDeviceKeyMethodFromRawValue(toRawValue(method)), method) << toRawValue(method);
  }
}

TEST(StaffDeviceKeyMessage, DeleteKeyNeedsAWellFormedAlias) {
  struct Row {
    std::string keyAlias;
    bool parses;
    const char* why;
  };
  // The two rows ending in a two-byte letter separate the ways of counting. 31 digits and the
  // letter are 32 characters but 33 bytes; 30 digits and the letter are 31 characters but 32
  // bytes. Both are refused, so neither count can let a non-hex letter in.
  const Row rows[] = {
      {alias, true, "prefix and 32 lower-case hex digits"},
      {"qlm-staff-key-0123456789ABCDEF0123456789abcdef", false, "upper-case hex digits"},
      {"qlm-staff-key-0123456789abcdef0123456789abcde", false, "31 hex digits"},
      {"qlm-staff-key-0123456789abcdef0123456789abcdef0", false, "33 hex digits"},
      {"qlm-staff-kex-0123456789abcdef0123456789abcdef", false, "another prefix"},
      {"QLM-STAFF-KEY-0123456789abcdef0123456789abcdef", false, "prefix in upper case"},
      {"qlm-staff-key-0123456789abcdef0123456789abcdeg", false, "a letter past f"},
      {"qlm-staff-key-0123456789abcdef0123456789abcde\xC3\xA9", false, "32 characters, the last two bytes (33)"},
      {"qlm-staff-key-0123456789abcdef0123456789abcd\xC3\xA9", false, "31 characters making 32 bytes"},
      {"", false, "empty"},
  };
  for (const auto& row : rows) {
    auto request = parse(R"({"v":1,"method":"deleteKey","keyAlias":")" + row.keyAlias + "\"}");
    // Stops on a mismatch, so the alternative is read only from a request that parsed as expected.
    ASSERT_EQ(request.has_value(), row.parses) << row.why;
    if (request) {
      EXPECT_EQ(request->method(), StaffDeviceKeyMethod::deleteKey);
      EXPECT_EQ(std::get<StaffDeviceKeyRequest::DeleteKey>(request->value).keyAlias, row.keyAlias);
    }
  }
  EXPECT_FALSE(parse(R"({"v":1,"method":"deleteKey"})")) << "missing alias";
  EXPECT_FALSE(parse(R"({"v":1,"method":"deleteKey","keyAlias":null})")) << "null alias";
  EXPECT_FALSE(parse(R"({"v":1,"method":"deleteKey","keyAlias":")" + alias + R"(","x":1})")) << "extra key";
}

TEST(StaffDeviceKeyMessage, StoreCredentialNeedsAWellFormedIdAndAlias) {
  const std::string prefix(staffDeviceCredentialPrefix);
  struct Row {
    std::string id;
    std::string keyAlias;
    bool parses;
    const char* why;
  };
  // The accepted length is 43 characters after the prefix: in the second row 11 mixed ones and 32
  // times q. The characters +, / and = are refused because the id uses the base64url alphabet
  // without padding.
  const Row rows[] = {
      {credentialId, alias, true, "prefix and 43 base64url characters"},
      {prefix + "abcXYZ019_-" + std::string(32, 'q'), alias, true, "every character class of the alphabet"},
      {prefix + std::string(42, 'A') + "=", alias, false, "padded with ="},
      {prefix + std::string(42, 'A'), alias, false, "42 characters after the prefix"},
      {prefix + std::string(44, 'A'), alias, false, "44 characters after the prefix"},
      {prefix + std::string(42, 'A') + "+", alias, false, "standard base64 character"},
      {prefix + std::string(42, 'A') + "/", alias, false, "standard base64 character"},
      {"xyz_" + std::string(43, 'A'), alias, false, "another prefix"},
      {prefix + std::string(42, 'A') + "\xC3\xA9", alias, false, "43 characters, the last two bytes (44)"},
      {prefix + std::string(41, 'A') + "\xC3\xA9", alias, false, "42 characters making 43 bytes"},
      {credentialId, "qlm-staff-key-XYZ", false, "bad alias"},
  };
  for (const auto& row : rows) {
    auto request = parse(R"({"v":1,"method":"storeCredential","credentialId":")" + row.id + R"(","keyAlias":")" +
                         row.keyAlias + "\"}");
    ASSERT_EQ(request.has_value(), row.parses) << row.why;
    if (request) {
      // Comparing the variants checks the kind of request and both strings at once. The outer
      // parentheses keep the comma inside the braces from splitting the macro's arguments.
      EXPECT_EQ(request->value,
                (decltype(request->value){StaffDeviceKeyRequest::StoreCredential{row.id, row.keyAlias}}));
      EXPECT_EQ(request->method(), StaffDeviceKeyMethod::storeCredential);
    }
  }
  EXPECT_FALSE(parse(R"({"v":1,"method":"storeCredential","credentialId":")" + credentialId + "\"}"))
      << "missing alias";
  EXPECT_FALSE(parse(R"({"v":1,"method":"storeCredential","credentialId":null,"keyAlias":")" + alias + "\"}"))
      << "null id";
}

TEST(StaffDeviceKeyMessage, SignAcceptsOnlyLabelledChallenges) {
  // Fills the data up to the limit with the label included, so one more byte goes over it.
  std::string upToLimit = signIn + std::string(staffDeviceKeyDataMaxBytes - signIn.size(), 'x');
  struct Row {
    std::string data;
    bool parses;
    const char* why;
  };
  // 1024 and 1025 bytes both encode to 1368 characters, so only the decoded size separates those
  // two rows. The row with the padding left off needs data whose encoding ends in =, hence the
  // added a. "@@@@" has a valid length, so it is refused for its characters.
  const Row rows[] = {
      {encoded(signIn + "challenge"), true, "sign-in label, line feed and a challenge"},
      {encoded(enroll + "challenge"), true, "enrolment label and line feed"},
      {encoded(signIn), true, "the label and line feed alone"},
      {encoded(upToLimit), true, "1024 decoded bytes"},
      {encoded(upToLimit + "x"), false, "1025 decoded bytes"},
      {encoded(std::string(staffDeviceKeySignInDomain) + "challenge"), false, "label without a line feed"},
      {encoded(std::string(staffDeviceKeySignInDomain)), false, "label alone"},
      {encoded("qlm-staff-device-key-signin-v1\nchallenge"), false, "label in lower case"},
      {encoded("\n" + signIn), false, "label not at the start"},
      {encoded(signIn).insert(8, "\\n"), false, "base64 with a line break"},
      {encoded(signIn).insert(8, "\\r\\n"), false, "base64 with a carriage return and line feed"},
      {encoded(signIn).insert(8, " "), false, "base64 with a space"},
      {encoded(signIn + "a").substr(0, encoded(signIn + "a").find('=')), false, "padding left off"},
      {encoded(signIn + "a") + "=", false, "padding too long"},
      {encoded(enroll).replace(0, 1, "-"), false, "base64url character"},
      {"", false, "empty data"},
      {"@@@@", false, "not base64"},
  };
  for (const auto& row : rows) {
    auto request = parse(signBody(alias, row.data, "Sign in to the console"));
    ASSERT_EQ(request.has_value(), row.parses) << row.why;
    if (request) {
      const auto& sign = std::get<StaffDeviceKeyRequest::Sign>(request->value);
      // The request carries the decoded bytes, label included; these are what gets signed, not the
      // base64 text.
      EXPECT_EQ(sign.bytes, *base64Decode(row.data)) << row.why;
      EXPECT_EQ(sign.keyAlias, alias);
      EXPECT_EQ(request->method(), StaffDeviceKeyMethod::sign);
    }
  }
}

TEST(StaffDeviceKeyMessage, SignFieldsMustAllBeStringsAndPresent) {
  const std::string data = encoded(signIn + "c");
  // The complete request must pass first, or the refusals below would prove nothing.
  EXPECT_TRUE(parse(signBody(alias, data, "Sign in")));
  EXPECT_FALSE(parse(R"({"v":1,"method":"sign","keyAlias":")" + alias + R"(","data":")" + data + R"("})"))
      << "missing reason";
  EXPECT_FALSE(parse(R"({"v":1,"method":"sign","keyAlias":")" + alias + R"(","data":")" + data +
                     R"(","reason":"Sign in","extra":true})"))
      << "extra key";
  // An array stands where the string belongs; it is not converted to text.
  EXPECT_FALSE(
      parse(R"({"v":1,"method":"sign","keyAlias":")" + alias + R"(","data":)" + "[1]" + R"(,"reason":"Sign in"})"))
      << "data not a string";
  EXPECT_FALSE(parse(R"({"v":1,"method":"sign","keyAlias":")" + alias + R"(","data":")" + data + R"(","reason":null})"))
      << "null reason";
  EXPECT_FALSE(parse(signBody("qlm-staff-key-short", data, "Sign in"))) << "bad alias";
}

TEST(StaffDeviceKeyMessage, SignReasonIsShortPlainText) {
  const std::string data = encoded(signIn + "c");
  std::string combining;  // "e" with a combining acute accent: one character, three bytes
  // 120 characters in 360 bytes: a limit counted in bytes or code points would refuse it.
  for (int i = 0; i < 120; ++i) combining += "e\xCC\x81";
  std::string flags;  // a flag is two regional indicators: one character, eight bytes
  // 960 bytes in all, which still leaves the message below its own 4096-byte limit.
  for (int i = 0; i < 120; ++i) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
  struct Row {
    std::string reason;
    bool parses;
    const char* why;
  };
  // Spaces at the ends count towards the 120: 1 + 118 + 1 passes and 1 + 119 + 1 does not. A
  // reason made only of white space is refused, also when it consists of Unicode spaces. Tab, line
  // feed, carriage return and NUL are sent as JSON escapes, so they are valid JSON and it is the
  // reason check that refuses them.
  const Row rows[] = {
      {std::string(120, 'a'), true, "120 characters"},
      {std::string(121, 'a'), false, "121 characters"},
      {combining, true, "120 characters of three bytes each"},
      {combining + "e", false, "121 characters with combining marks"},
      {flags, true, "120 flags of eight bytes each"},
      {"  Sign in  ", true, "spaces around words are kept"},
      {" " + std::string(118, 'a') + " ", true, "120 characters counting the spaces around"},
      {" " + std::string(119, 'a') + " ", false, "121 once the spaces around are counted"},
      {"    ", false, "only spaces"},
      {"\xC2\xA0\xE2\x80\x83", false, "only no-break and em spaces"},
      {"", false, "empty"},
      {"Sign\\tin", false, "a tab"},
      {"Sign\\nin", false, "a line feed"},
      {"Sign\\rin", false, "a carriage return"},
      {"Sign\xE2\x80\xA8in", false, "a line separator"},
      {"Sign\xC2\x85in", false, "a next-line character"},
      {"Sign\\u0000in", false, "a NUL"},
      {"Sign\xE2\x80\x8Bin", false, "a zero-width space (format character)"},
      {"Sign in to Quellmoor \xF0\x9F\x94\x92", true, "an emoji"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse(signBody(alias, data, row.reason)).has_value(), row.parses) << row.why;
  }
}

TEST(StaffDeviceKeySignArguments, KeepTheReasonUntrimmedAndDecodeTheData) {
  auto arguments = staffDeviceKeySignArguments(alias, encoded(enroll + "z"), "  Enrol this Mac ");
  ASSERT_TRUE(arguments);
  // The spaces at both ends must survive, so the owner sees the reason as it was sent.
  EXPECT_EQ(arguments->reason, "  Enrol this Mac ");
  EXPECT_EQ(std::string(arguments->bytes.begin(), arguments->bytes.end()), enroll + "z");
  EXPECT_FALSE(staffDeviceKeySignArguments(alias, std::string(2049, 'A'), "Sign in")) << "data text over 2048 bytes";
}

TEST(StaffDeviceKeyMacReason, LowerCasesOnlyTheFirstCharacter) {
  struct Row {
    std::string reason;
    std::string expected;
  };
  // É changes from C3 89 to C3 A9, so lower-casing must work on characters and not on single
  // bytes. That literal is split because the C after \x89 would otherwise be read as part of the
  // hex escape. A first character without a lower-case form, such as 9, and empty text come back
  // unchanged.
  const Row rows[] = {
      {"Sign In to the Console", "sign In to the Console"},
      {"sign in", "sign in"},
      {"9 staff sign-ins", "9 staff sign-ins"},
      {"\xC3\x89"
       "COLE",
       "\xC3\xA9"
       "COLE"},  // É → é, the rest stays upper case
      {"E\xCC\x81"
       "TAPE",
       "e\xCC\x81"
       "TAPE"},  // combining accent stays with its letter
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(staffDeviceKeyMacReason(row.reason), row.expected) << row.reason;
}
