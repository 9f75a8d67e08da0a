/*
 * Checks the stored credential record and the making of key aliases. A record is built from an id
 * and an alias, compared as exact text and read back, then the reader is given altered bytes that
 * it must refuse. Aliases are made from fixed random sources, so the expected text is known, and
 * then from the system source, where only shape and uniqueness can be checked.
 */
#include "portal/staffkey/staff_credential_record.hpp"
#include "portal/staffkey/staff_device_key_alias.hpp"
#include "portal/staffkey/staff_device_key_formats.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace qlm;

namespace {

const std::string alias = "qlm-staff-key-0123456789abcdef0123456789abcdef";
const std::string credentialId =
    std::string(staffDeviceCredentialPrefix) + "Zm2bLpClDSKsem0tiYY5IPBmNqG6Wqc7ZRFlR68tFgW";

// Returns an optional because the reader takes one: a keychain read that found nothing can be
// passed to it as it is.
std::optional<std::vector<std::uint8_t>> bytesOf(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

TEST(StaffCredentialRecord, IsSortedCompactJsonThatReadsBack) {
  // Guards the fixture: a four-byte prefix and 43 characters. With another length the tests below
  // would fail for the wrong reason.
  ASSERT_EQ(credentialId.size(), 47u);
  auto record = staffDeviceCredentialRecord(credentialId, alias);
  ASSERT_TRUE(record);
  // Compares the whole text, so a space or a changed member order fails here even though the
  // reader would accept both.
  EXPECT_EQ(textOf(*record), R"({"credentialId":")" + credentialId + R"(","keyAlias":")" + alias + R"("})");
  EXPECT_EQ(readStaffDeviceCredentialRecord(record), (StaffDeviceCredential{credentialId, alias}));
}

TEST(StaffCredentialRecord, IsOnlyMadeFromWellFormedValues) {
  // Cutting to 46 drops the last character and leaves 42 after the prefix.
  EXPECT_FALSE(staffDeviceCredentialRecord(credentialId.substr(0, 46), alias)) << "short id";
  EXPECT_FALSE(staffDeviceCredentialRecord(credentialId, alias + "0")) << "long alias";
  EXPECT_FALSE(staffDeviceCredentialRecord("", "")) << "empty";
}

TEST(StaffCredentialRecord, StoredBytesAreReadStrictly) {
  // The two members are kept without braces so that the rows can reorder them, drop one or add
  // another.
  const std::string id = R"("credentialId":")" + credentialId + "\"";
  const std::string key = R"("keyAlias":")" + alias + "\"";
  struct Row {
    std::optional<std::vector<std::uint8_t>> bytes;
    bool reads;
    const char* why;
  };
  // substr(15) skips the quoted name and its colon, leaving a valid array of one string, so the
  // top-level type alone is at fault. The row with 1024 spaces is refused for its length, since
  // white space after the object is accepted in the second row.
  const Row rows[] = {
      {bytesOf("{" + key + "," + id + "}"), true, "members in another order"},
      {bytesOf(" { " + id + " , " + key + " } "), true, "white space written by another writer"},
      {std::nullopt, false, "no item"},
      {bytesOf(""), false, "empty item"},
      {bytesOf("not json"), false, "not JSON"},
      {bytesOf("[" + id.substr(15) + "]"), false, "array at the top"},
      {bytesOf("{" + id + "," + key + R"(,"extra":"x"})"), false, "a third member"},
      {bytesOf("{" + id + "}"), false, "alias missing"},
      {bytesOf("{" + key + "}"), false, "id missing"},
      {bytesOf(R"({"credentialId":null,)" + key + "}"), false, "null id"},
      {bytesOf(R"({"credentialId":47,)" + key + "}"), false, "number id"},
      {bytesOf("{" + id + R"(,"keyAlias":true})"), false, "boolean alias"},
      {bytesOf(R"({"CredentialId":")" + credentialId + "\"," + key + "}"), false, "key in another letter case"},
      {bytesOf(R"({"credentialId":"x",)" + key + "}"), false, "malformed id"},
      {bytesOf("{" + id + R"(,"keyAlias":"qlm-staff-key-ABC"})"), false, "malformed alias"},
      {bytesOf("{" + id + "," + key + "}x"), false, "trailing bytes"},
      {bytesOf("{" + id + "," + key + "}" + std::string(1024, ' ')), false, "far longer than any record"},
      {bytesOf("{" + id + R"(,"keyAlias":"\xff"})"), false, "invalid UTF-8"},
  };
  for (const auto& row : rows) EXPECT_EQ(readStaffDeviceCredentialRecord(row.bytes).has_value(), row.reads) << row.why;
}

TEST(NewStaffDeviceKeyAlias, IsAVersionFourUuidInLowerCaseHex) {
  // A source fills the whole span and reports success, which makes the alias predictable.
  RandomSource allOnes = [](std::span<std::uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
    return true;
  };
  RandomSource counting = [](std::span<std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return true;
  };
  // The version and variant bits overwrite random ones: byte 6 turns from ff to 4f and byte 8 from
  // ff to bf. In the counting source below, 06 becomes 46 and 08 becomes 88.
  EXPECT_EQ(newStaffDeviceKeyAlias(allOnes), "qlm-staff-key-ffffffffffff4fffbfffffffffffffff");
  EXPECT_EQ(newStaffDeviceKeyAlias(counting), "qlm-staff-key-00010203040546078809"
                                              "0a0b0c0d0e0f");
  // A made alias must pass the same check that tells a well-formed alias from a malformed one.
  for (const auto& made : {newStaffDeviceKeyAlias(allOnes), newStaffDeviceKeyAlias(counting)}) {
    ASSERT_TRUE(made);
    EXPECT_TRUE(isStaffDeviceKeyAlias(*made)) << *made;
  }
}

TEST(NewStaffDeviceKeyAlias, GivesNothingWithoutRandomness) {
  RandomSource failing = [](std::span<std::uint8_t>) { return false; };
  EXPECT_FALSE(newStaffDeviceKeyAlias(failing));
  // A default-constructed source has nothing to call and must give no alias either.
  EXPECT_FALSE(newStaffDeviceKeyAlias(RandomSource{}));
}

TEST(NewStaffDeviceKeyAlias, SystemSourceGivesFreshAliases) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    auto made = newStaffDeviceKeyAlias();
    ASSERT_TRUE(made);
    EXPECT_TRUE(isStaffDeviceKeyAlias(*made)) << *made;
    seen.insert(*made);
  }
  // The set drops duplicates, so 32 entries mean that no alias came twice.
  EXPECT_EQ(seen.size(), 32u);
}
