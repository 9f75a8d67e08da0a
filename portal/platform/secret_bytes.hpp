#pragma once
// Bytes that must not outlive their use (plaintexts, shared secrets, derived
// keys): wiped when they go, never copied by accident.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qlm {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  explicit SecretBytes(std::span<const std::uint8_t> from) : bytes_(from.begin(), from.end()) {}
  // Takes the bytes over; the source is wiped.
  explicit SecretBytes(std::vector<std::uint8_t>&& from);
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<std::uint8_t> span() { return bytes_; }
  std::span<const std::uint8_t> span() const { return bytes_; }
  // Shrinks to `size` bytes, wiping what falls off.
  void truncate(std::size_t size);
  void wipe();

 private:
  std::vector<std::uint8_t> bytes_;
};

// Wipes any buffer (OPENSSL_cleanse, which the compiler may not leave out).
void wipeBytes(void* data, std::size_t size);

}  // namespace qlm
