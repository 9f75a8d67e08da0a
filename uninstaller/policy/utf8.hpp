#pragma once
// Files read from disk are bytes, not text: searching them must never fail
// on a bad sequence.
#include <string>
#include <string_view>

namespace qlm::UninstallPolicy {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace qlm::UninstallPolicy
