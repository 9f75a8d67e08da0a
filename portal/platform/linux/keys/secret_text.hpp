#pragma once
// A typed password on its way to PAM: one buffer, wiped when it goes, never
// copied by accident.
#include <cstddef>
#include <cstring>
#include <string.h>
#include <string_view>
#include <vector>

namespace qlm::gtk {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : bytes_(text.begin(), text.end()) { bytes_.push_back('\0'); }
  SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe(); }

  bool empty() const { return bytes_.size() <= 1; }
  // NUL-terminated.
  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }

  void wipe() {
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

 private:
  std::vector<char> bytes_;
};

}  // namespace qlm::gtk
