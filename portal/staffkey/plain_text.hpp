#pragma once
// Short words a page hands the app to show to people (a prompt reason, a
// label): judged by what a reader sees, in user-perceived characters and
// Unicode scalars, not in bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

// Extended grapheme clusters of UTF-8 text; nothing for text that is not valid UTF-8.
std::optional<std::size_t> userPerceivedCharacterCount(std::string_view text);

// Valid UTF-8, not empty once white space and line breaks are trimmed, at most
// `maxCharacters` user-perceived characters (untrimmed), and no control or
// format character (Cc, Cf) and no line break anywhere.
bool isPlainTextLine(std::string_view text, std::size_t maxCharacters);

// The first user-perceived character lower-cased (Unicode default mapping),
// the rest unchanged. Text that is not valid UTF-8 comes back as it was.
std::string lowercasedFirstCharacter(std::string_view text);

}  // namespace qlm
