/*
 * Wraps OpenSSL's RAND_bytes, which takes its length as an int, so larger spans are refused before
 * the cast could narrow them.
 */
#include "portal/staffkey/random_source.hpp"

#include <openssl/rand.h>

#include <limits>

namespace qlm {

RandomSource systemRandomSource() {
  return [](std::span<std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
  };
}

}  // namespace qlm
