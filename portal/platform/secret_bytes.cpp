#include "portal/platform/secret_bytes.hpp"

#include <openssl/crypto.h>

namespace qlm {

void wipeBytes(void* data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}

SecretBytes::SecretBytes(std::vector<std::uint8_t>&& from) : bytes_(from.begin(), from.end()) {
  wipeBytes(from.data(), from.size());
  from.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::truncate(std::size_t size) {
  if (size >= bytes_.size()) return;
  wipeBytes(bytes_.data() + size, bytes_.size() - size);
  bytes_.resize(size);
}

void SecretBytes::wipe() {
  wipeBytes(bytes_.data(), bytes_.size());
  bytes_.clear();
}

}  // namespace qlm
