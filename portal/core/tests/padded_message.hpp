#pragma once
// Page messages of an exact size for the tests of the size limits: white
// space right after the opening brace grows a JSON object without changing
// what it says, so the same message sits just inside or just over a limit.
#include <cstddef>
#include <string>

namespace qlm {

// `text` (a JSON object) grown to exactly `size` bytes; `size` is at least its length.
inline std::string paddedTo(std::string text, std::size_t size) {
  text.insert(1, size - text.size(), ' ');
  return text;
}

}  // namespace qlm
