/*
 * Cleans a suggested download name for the Save panel and answers a few small questions about
 * downloads. The name passes through trimming, separator replacement, removal of leading dots, a
 * limit on characters and then a limit on UTF-8 bytes. ICU strings are indexed in UTF-16 units, so
 * the helpers share a list of character boundaries: entry i is where character i starts, and the
 * last entry is the length. The remaining functions decide from their arguments alone and keep no
 * state.
 */
#include "portal/navigation/download_policy.hpp"

#include "portal/navigation/load_failure.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace qlm {

namespace {

bool isSeparatorForFileName(UChar32 c) {
  if (c == '/' || c == '\\' || c == ':') return true;
  const auto type = u_charType(c);
  // Format characters include the bidirectional overrides and the zero-width joiner, so a joined
  // emoji sequence becomes separate emoji with dashes between them.
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

icu::UnicodeString replaceSeparators(const icu::UnicodeString& text) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    out.append(isSeparatorForFileName(c) ? UChar32{'-'} : c);
  }
  return out;
}

// White space and line breaks, code point by code point.
icu::UnicodeString trimmed(const icu::UnicodeString& text) {
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    // Stepping back by code point keeps a surrogate pair whole, so its halves are not tested on
    // their own.
    const int32_t before = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(text, start, end - start);
}

// Offsets of every user-perceived character boundary, 0 and the length included.
std::vector<int32_t> characterBoundaries(const icu::UnicodeString& text) {
  std::vector<int32_t> bounds{0};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    // Without break data count code points: never fewer than the true count,
    // so a name is never left too long.
    for (int32_t i = 0; i < text.length();) {
      i = text.moveIndex32(i, 1);
      bounds.push_back(i);
    }
    return bounds;
  }
  it->setText(text);
  // The iterator starts at 0 and next() moves past it, which is why the list is seeded with 0;
  // empty text gives {0}, meaning zero characters.
  for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) bounds.push_back(at);
  return bounds;
}

std::size_t utf8Length(const icu::UnicodeString& text, int32_t start, int32_t end) {
  std::size_t bytes = 0;
  for (int32_t i = start; i < end; i = text.moveIndex32(i, 1)) bytes += U8_LENGTH(text.char32At(i));
  return bytes;
}

icu::UnicodeString slice(const icu::UnicodeString& text, int32_t start, int32_t end) {
  return icu::UnicodeString(text, start, end - start);
}

// The tail from the last "." character to the end, when it is short enough to keep.
struct Split {
  icu::UnicodeString stem;
  icu::UnicodeString extension;
  std::vector<int32_t> stemBounds;
};

Split splitExtension(const icu::UnicodeString& name, const std::vector<int32_t>& bounds) {
  const std::size_t characters = bounds.size() - 1;
  for (std::size_t i = characters; i-- > 0;) {
    // A dot joined by a combining mark spans more than one unit and does not start an extension.
    if (bounds[i + 1] - bounds[i] == 1 && name.charAt(bounds[i]) == u'.') {
      // Earlier dots would only give longer tails, so the search ends here. The dot counts: a tail
      // of 10 characters stays, one of 11 is left in the stem.
      if (characters - i > savedFileNameMaxExtension) break;
      return {slice(name, 0, bounds[i]), slice(name, bounds[i], name.length()),
              std::vector<int32_t>(bounds.begin(), bounds.begin() + static_cast<std::ptrdiff_t>(i) + 1)};
    }
  }
  return {name, {}, bounds};
}

// The longest run of whole characters from the start that fits in `maxBytes`.
int32_t prefixFitting(const icu::UnicodeString& text, const std::vector<int32_t>& bounds, std::size_t maxBytes) {
  std::size_t bytes = 0;
  int32_t end = 0;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    bytes += utf8Length(text, bounds[i], bounds[i + 1]);
    if (bytes > maxBytes) break;
    end = bounds[i + 1];
  }
  return end;
}

// The caller passes only names over the character limit, so bounds[keep] exists.
icu::UnicodeString shortened(const icu::UnicodeString& name, const std::vector<int32_t>& bounds) {
  Split split = splitExtension(name, bounds);
  // The stem's boundaries end at the dot, so the difference in list sizes is the extension's
  // character count: 131 - 127 = 4 for 126 letters plus ".pdf", which leaves 116 for the stem.
  const std::size_t extensionCharacters = split.extension.isEmpty() ? 0 : bounds.size() - split.stemBounds.size();
  const std::size_t keep = savedFileNameMaxCharacters - extensionCharacters;
  return trimmed(slice(name, 0, bounds[keep])) + split.extension;
}

icu::UnicodeString withinBytes(const icu::UnicodeString& name) {
  if (utf8Length(name, 0, name.length()) <= savedFileNameMaxBytes) return name;
  Split split = splitExtension(name, characterBoundaries(name));
  std::size_t extensionBytes = utf8Length(split.extension, 0, split.extension.length());
  // An extension over 122 bytes would crowd out the stem, so the whole name is cut as a stem
  // instead.
  if (extensionBytes > savedFileNameMaxBytes / 2) {
    split = {name, {}, characterBoundaries(name)};
    extensionBytes = 0;
  }
  icu::UnicodeString stem = trimmed(
      slice(split.stem, 0, prefixFitting(split.stem, split.stemBounds, savedFileNameMaxBytes - extensionBytes)));
  // A first character bigger than the budget leaves an empty stem. The fallback's 8 bytes plus at
  // most 122 of extension stay under 244.
  if (stem.isEmpty()) stem = icu::UnicodeString::fromUTF8(std::string(savedFileNameFallback));
  return stem + split.extension;
}

}  // namespace

std::string savedFileName(std::string_view suggested) {
  // StringPiece takes a 32-bit length, so a longer input is cut there.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(suggested.size(), INT32_MAX));
  // Trimmed before the separators become dashes too, so that a tab or line
  // break at either end goes rather than leaving a dash behind.
  icu::UnicodeString name = icu::UnicodeString::fromUTF8(icu::StringPiece(suggested.data(), length));
  name = trimmed(replaceSeparators(trimmed(name)));
  // No hidden files: a leading dot goes even when a combining mark follows it.
  while (!name.isEmpty() && name.charAt(0) == u'.') name = trimmed(slice(name, 1, name.length()));
  if (name.isEmpty()) return std::string(savedFileNameFallback);
  const std::vector<int32_t> bounds = characterBoundaries(name);
  if (bounds.size() - 1 > savedFileNameMaxCharacters) name = shortened(name, bounds);
  std::string out;
  withinBytes(name).toUTF8String(out);
  return out;
}

bool downloadWasCancelled(std::string_view domain, long code) { return domain == "NSURLErrorDomain" && code == -999; }

std::string downloadEndedLogLine(std::string_view domain, long code) {
  return "[qlm] download ended without a file (" + printableLogField(domain) + " " + std::to_string(code) + ")";
}

bool downloadFailureShowsAlert(bool wasDeclined, bool cancelled, bool locked, bool windowShowsSheet) {
  return !wasDeclined && !cancelled && !locked && !windowShowsSheet;
}

ReplaceAction replaceAction(ExistingItem existing) {
  switch (existing) {
    case ExistingItem::nothing: return ReplaceAction::useDestination;
    case ExistingItem::regularFile: return ReplaceAction::trashFirst;
    case ExistingItem::other:
    case ExistingItem::unreadable: return ReplaceAction::refuse;
  }
  // Reached only by a value outside the enumerators, which is refused as well.
  return ReplaceAction::refuse;
}

}  // namespace qlm
