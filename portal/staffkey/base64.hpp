#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/"), strict on the way in:
// padding required, no white space or line breaks, nothing outside the alphabet.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
// Padded, on one line.
std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace qlm
