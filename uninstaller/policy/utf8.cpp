/*
 * Walks bytes as UTF-8 for two purposes: making text fit one log line and turning file bytes into
 * searchable text. Both public functions step through the input with validSequence and move one
 * byte ahead when it reports 0, so bad input can neither stop nor stall them.
 */
#include "uninstaller/policy/utf8.hpp"

namespace qlm::UninstallPolicy {
namespace {

// Length of the valid sequence at `i`, 0 when it is invalid.
std::size_t validSequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Only the second byte has a narrower range for some leads. E0 and F0 raise the lower bound to
  // refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 does so to stop at
  // U+10FFFF.
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a sequence cut off
  // by the end of the text.
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  return length;
}

std::string hexEscape(const char* prefix, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = prefix;
  // Takes four bits at a time from the top, so leading zeros are kept: 0x0A with two digits gives
  // "0A".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += hex[(value >> shift) & 0xf];
  return text;
}

}  // namespace

std::string escapedForLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    auto length = validSequence(text, i);
    // An invalid lead is escaped alone and the next byte is examined afresh, so valid text after
    // it survives.
    if (length == 0 || lead < 0x20 || lead == 0x7f) {
      line += hexEscape("\\x", lead, 2);
      ++i;
      continue;
    }
    auto next = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(text[i + k]) & 0x3f); };
    // Rebuilds the code point from the payload bits: E2 80 A8 gives 0x2000 + 0 + 0x28 = 0x2028.
    // Four-byte sequences are not decoded, since no line-breaking character lies that high.
    unsigned point = lead;
    if (length == 2) point = ((lead & 0x1fu) << 6) | next(1);
    if (length == 3) point = ((lead & 0x0fu) << 12) | (next(1) << 6) | next(2);
    bool breaksLine = (point >= 0x80 && point <= 0x9f) || point == 0x2028 || point == 0x2029;
    if (length > 1 && length < 4 && breaksLine) {
      line += hexEscape("\\u", point, 4);
    } else {
      line.append(text.substr(i, length));
    }
    i += length;
  }
  return line;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (auto length = validSequence(bytes, i)) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      // These three bytes are U+FFFD. One is written for each rejected byte, so a sequence cut off
      // after two of its three bytes gives two marks.
      text.append("\xef\xbf\xbd");
      ++i;
    }
  }
  return text;
}

}  // namespace qlm::UninstallPolicy
