#pragma once
// Where fresh random bytes come from. Callers take the source as an argument
// so that tests can hand in fixed bytes.
#include <cstdint>
#include <functional>
#include <span>

namespace qlm {

// Fills every byte of the span; false when no good randomness could be had.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// The operating system's cryptographic generator (through OpenSSL).
RandomSource systemRandomSource();

}  // namespace qlm
