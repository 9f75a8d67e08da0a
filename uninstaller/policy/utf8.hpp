#pragma once
#include <string>
#include <string_view>

namespace qlm::UninstallPolicy {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace qlm::UninstallPolicy
