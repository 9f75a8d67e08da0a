#pragma once
// Files read from disk are bytes, not text: searching them must never fail
// on a bad sequence.
#include <string>
#include <string_view>

namespace qlm::UninstallPolicy {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// The text made safe for one line: control characters (C0, DEL, C1), the
// Unicode line and paragraph separators and bytes that are not UTF-8 become
// visible escapes ("\x0A", "\u2028"); everything else stays as it is.
std::string escapedForLine(std::string_view text);

}  // namespace qlm::UninstallPolicy
