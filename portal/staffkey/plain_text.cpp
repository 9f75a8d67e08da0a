/*
 * Counts and checks text by the characters a reader sees, not by bytes, using ICU's character
 * boundaries. Text must fit ICU's 32-bit sizes and be valid UTF-8 before its boundaries are looked
 * up as byte offsets where each character ends. ASCII text takes shorter paths that skip the break
 * iterator. That iterator is kept per thread and is the only state that outlives a call.
 */
#include "portal/staffkey/plain_text.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qlm {
namespace {

bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isControlOrFormat(UChar32 c) {
  auto type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isSpace(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR || isLineBreak(c); }

struct ScalarScan {
  bool valid = true;
  bool forbidden = false;
  bool onlySpace = true;
};

// Callers check fitsIcu first, since the length is narrowed to 32 bits here. Empty text keeps
// onlySpace true and so counts as blank.
ScalarScan scanScalars(std::string_view text) {
  ScalarScan scan;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // U8_NEXT moves i past the sequence and makes c negative when the bytes are not valid UTF-8.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      scan.valid = false;
      return scan;
    }
    // U+2028 and U+2029 have categories of their own, so the control and format test alone would
    // let them through.
    if (isControlOrFormat(c) || isLineBreak(c)) scan.forbidden = true;
    if (!isSpace(c)) scan.onlySpace = false;
  }
  return scan;
}

// Byte offsets just past each of the first `limit` user-perceived characters
// of valid UTF-8 text (fewer when the text is shorter).
bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// In ASCII text every byte is a character of its own, except CR LF, which is one.
std::vector<std::size_t> asciiCharacterEnds(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size() && ends.size() < limit; ++i) {
    // For a, CR, LF, b the ends are 1, 3 and 4.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ends.push_back(i + 1);
  }
  return ends;
}

// Making a break iterator costs far more than using one: keep one per thread.
icu::BreakIterator* characterBreaks(UErrorCode& status) {
  // The initializer runs once per thread, so only that first call can set status; later calls must
  // go by the pointer.
  thread_local std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  return breaks.get();
}

std::optional<std::vector<std::size_t>> characterEnds(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> ends;
  if (text.empty()) return ends;
  if (isAscii(text)) return asciiCharacterEnds(text, limit);
  UErrorCode status = U_ZERO_ERROR;
  icu::BreakIterator* breaks = characterBreaks(status);
  if (!breaks) return std::nullopt;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  // Set on every lookup, because the kept iterator may still refer to an earlier caller's text.
  // Over UTF-8 its positions are byte offsets.
  if (U_SUCCESS(status)) breaks->setText(utext, status);
  if (U_SUCCESS(status)) {
    for (auto at = breaks->next(); at != icu::BreakIterator::DONE && ends.size() < limit; at = breaks->next()) {
      ends.push_back(static_cast<std::size_t>(at));
    }
  }
  utext_close(utext);
  if (U_FAILURE(status)) return std::nullopt;
  return ends;
}

bool fitsIcu(std::string_view text) { return text.size() <= static_cast<std::size_t>(INT32_MAX); }

// The common case, decided without ICU: printable ASCII only, not all spaces.
std::optional<bool> asciiPlainTextLine(std::string_view text, std::size_t maxCharacters) {
  bool onlySpace = true;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Undecided: a byte outside ASCII leaves the answer to the full scan.
    if (byte >= 0x80) return std::nullopt;
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte != ' ') onlySpace = false;
  }
  // CR and LF were refused above, so bytes and characters count the same. Empty text still has
  // onlySpace true and fails.
  return !onlySpace && text.size() <= maxCharacters;
}

}  // namespace

std::optional<std::size_t> userPerceivedCharacterCount(std::string_view text) {
  if (!fitsIcu(text) || !scanScalars(text).valid) return std::nullopt;
  auto ends = characterEnds(text, SIZE_MAX);
  if (!ends) return std::nullopt;
  return ends->size();
}

bool isPlainTextLine(std::string_view text, std::size_t maxCharacters) {
  if (!fitsIcu(text)) return false;
  if (auto ascii = asciiPlainTextLine(text, maxCharacters)) return *ascii;
  auto scan = scanScalars(text);
  if (!scan.valid || scan.forbidden || scan.onlySpace) return false;
  // Counting stops one past the limit: long text costs no more than short.
  auto ends = characterEnds(text, maxCharacters + 1);
  // With a limit of 2, three accented letters yield three ends and are refused.
  return ends && ends->size() <= maxCharacters;
}

std::string lowercasedFirstCharacter(std::string_view text) {
  if (!fitsIcu(text) || !scanScalars(text).valid) return std::string(text);
  auto ends = characterEnds(text, 1);
  if (!ends || ends->empty()) return std::string(text);
  auto end = ends->front();
  // The first character is lowered with its combining marks, and the root locale keeps the result
  // independent of the user's language. Its byte length may change, so the rest is appended from
  // the old end.
  auto first = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(end)));
  std::string lowered;
  first.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  lowered.append(text.substr(end));
  return lowered;
}

}  // namespace qlm
