/*
 * Pins down the text helpers behind the staff key's requests: strict base64 in both directions,
 * counting characters as a reader sees them, and the check for a plain line of text. Tables pair
 * an input with its expected result and a reason that is printed when the row fails. Inputs are
 * written as raw bytes where the exact encoding matters.
 */
#include "portal/staffkey/base64.hpp"
#include "portal/staffkey/plain_text.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {
std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
}  // namespace

TEST(Base64, DecodesOnlyPaddedStandardText) {
  // nullopt means the text is refused, which differs from an empty string: "" decodes successfully
  // to no bytes.
  struct Row {
    std::string text;
    std::optional<std::string> bytes;
    const char* why;
  };
  // "+/+/" is the sextets 62, 63, 62, 63, which regroup into FB FF BF. Literals holding a NUL
  // carry an explicit length, or the string would end at it.
  const Row rows[] = {
      {"", std::string(), "empty"},
      {"Zg==", std::string("f"), "two padding characters"},
      {"Zm8=", std::string("fo"), "one padding character"},
      {"Zm9v", std::string("foo"), "no padding needed"},
      {"+/+/", std::string("\xFB\xFF\xBF", 3), "both symbols of the standard alphabet"},
      {"AAAA", std::string("\0\0\0", 3), "zero bytes are kept"},
      {"Zg", std::nullopt, "padding left off"},
      {"Zg=", std::nullopt, "padding short"},
      {"Zg===", std::nullopt, "padding too long"},
      {"Z===", std::nullopt, "three padding characters"},
      {"Zg==Zg==", std::nullopt, "padding in the middle"},
      {"=Zg=", std::nullopt, "padding first"},
      {"-_-_", std::nullopt, "base64url symbols"},
      {"Zm9v\n", std::nullopt, "trailing line feed"},
      {" Zm9v", std::nullopt, "leading space"},
      {"Zm\n9v", std::nullopt, "line break inside"},
      {std::string("Zm9\0", 4), std::nullopt, "NUL"},
  };
  for (const auto& row : rows) {
    auto bytes = base64Decode(row.text);
    // Must stop the test on a mismatch, because row.bytes is dereferenced below.
    ASSERT_EQ(bytes.has_value(), row.bytes.has_value()) << row.why;
    if (bytes) {
      EXPECT_EQ(textOf(*bytes), *row.bytes) << row.why;
    }
  }
}

TEST(Base64, EncodesWithPaddingOnOneLine) {
  std::vector<std::uint8_t> long_(100, 0xAB);
  auto text = base64Encode(long_);
  // 100 bytes make 34 groups of three, the last one padded, and 34 times 4 is 136.
  EXPECT_EQ(text.size(), 136u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(base64Decode(text), long_);
  EXPECT_EQ(base64Encode(std::vector<std::uint8_t>{'f'}), "Zg==");
  EXPECT_EQ(base64Encode({}), "");
}

TEST(UserPerceivedCharacters, CountGraphemeClustersNotBytes) {
  struct Row {
    std::string text;
    std::optional<std::size_t> count;
    const char* why;
  };
  // The flag is two code points in eight bytes, yet counts as one. Invalid UTF-8 gives nullopt,
  // not 0, which is kept for empty text.
  const Row rows[] = {
      {"", 0, "empty"},
      {"abc", 3, "ASCII"},
      {"\xC3\xA9", 1, "é precomposed, two bytes"},
      {"e\xCC\x81", 1, "e and a combining accent"},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1, "a flag"},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 1, "a joined emoji"},
      {"\r\n", 1, "carriage return and line feed"},
      {"\xFF", std::nullopt, "invalid UTF-8"},
      {"\xED\xA0\x80", std::nullopt, "an encoded surrogate"},
  };
  for (const auto& row : rows) EXPECT_EQ(userPerceivedCharacterCount(row.text), row.count) << row.why;
}

TEST(PlainTextLine, RefusesControlFormatAndLineBreakCharacters) {
  struct Row {
    std::string text;
    bool plain;
    const char* why;
  };
  const Row rows[] = {
      {"Sign in", true, "words"},
      {"\xE2\x80\x8D", false, "zero-width joiner is a format character"},
      {"a\xEF\xBB\xBF", false, "byte order mark"},
      {"a\x7F", false, "delete"},
      {"a\xE2\x80\xA9", false, "paragraph separator"},
      {"a\x0B", false, "vertical tab"},
      {"a\x0C", false, "form feed"},
      {"\t", false, "tab only"},
      {" a ", true, "space around a letter"},
      {"\xEF\xBF\xBD", true, "the replacement character is plain text here"},
  };
  // The limit of 10 is above the length of every row, so only the kind of character decides.
  for (const auto& row : rows) EXPECT_EQ(isPlainTextLine(row.text, 10), row.plain) << row.why;
  // The limit is inclusive: 10 characters pass and 11 do not.
  EXPECT_TRUE(isPlainTextLine(std::string(10, 'a'), 10));
  EXPECT_FALSE(isPlainTextLine(std::string(11, 'a'), 10));
}
