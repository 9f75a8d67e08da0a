#pragma once
// Shared ways of turning fuzz bytes into structured inputs: stored values of
// any shape and a clock, so each target only states what it checks.
#include "portal/core/plist_value.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace fuzzing {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  template <class T>
  T raw() {
    T value{};
    unsigned char buffer[sizeof(T)] = {};
    for (auto& b : buffer) b = byte();
    std::memcpy(&value, buffer, sizeof(T));
    return value;
  }
  std::string text() {
    std::string out;
    for (uint8_t n = byte(); n > 0 && !empty(); --n) out += static_cast<char>(byte());
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct ValueShape {
  std::function<std::string(Bytes&)> key;  // dictionary keys
  std::int64_t smallIntegerScale = 1;      // small integers land near the values a reader knows
};

// A stored value of any type, nested up to three levels.
inline qlm::PlistValue plistValue(Bytes& in, const ValueShape& shape, int depth = 0) {
  switch (in.byte() % 8) {
    case 0: return (in.byte() & 1) != 0;
    case 1: return in.raw<std::int64_t>();
    case 2: return static_cast<std::int64_t>(static_cast<int8_t>(in.byte())) * shape.smallIntegerScale;
    case 3: return in.raw<double>();
    case 4: return in.text();
    case 5: {
      qlm::PlistData bytes;
      for (uint8_t n = in.byte(); n > 0 && !in.empty(); --n) bytes.push_back(in.byte());
      return bytes;
    }
    case 6: {
      qlm::PlistArray list;
      for (uint8_t n = in.byte() % 4; depth < 3 && n > 0 && !in.empty(); --n) {
        list.push_back(plistValue(in, shape, depth + 1));
      }
      return list;
    }
    default: {
      qlm::PlistDictionary record;
      for (uint8_t n = in.byte() % 8; depth < 3 && n > 0 && !in.empty(); --n) {
        auto k = shape.key(in);
        record.insert_or_assign(std::move(k), plistValue(in, shape, depth + 1));
      }
      return record;
    }
  }
}

// The first eight bytes pick the clock, near a real one or anywhere.
inline std::int64_t clockFrom(const uint8_t*& data, size_t& size) {
  constexpr std::int64_t realNow = 1'700'000'000'000;
  if (size < 8) return realNow;
  std::int64_t raw = 0;
  std::memcpy(&raw, data, 8);
  data += 8;
  size -= 8;
  return (raw & 1) != 0 ? raw : realNow + (raw >> 40);
}

}  // namespace fuzzing
