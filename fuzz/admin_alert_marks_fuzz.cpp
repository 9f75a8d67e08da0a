// A stored marks record of any shape: the reader never fails, keeps only
// positive safe integers, and what it writes reads back unchanged.
#include "portal/alerts/admin_alert_marks.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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

// The kinds' raw values, near misses, and a free-form key.
std::string key(Bytes& in) {
  static const char* const known[] = {"crisis", "safety", "messages", "signoffs", "refills", "Crisis", "", "crisis "};
  const uint8_t pick = in.byte();
  constexpr size_t count = sizeof(known) / sizeof(known[0]);
  return pick < count ? known[pick] : in.text();
}

qlm::PlistValue value(Bytes& in, int depth) {
  switch (in.byte() % 8) {
    case 0: return (in.byte() & 1) != 0;
    case 1: return in.raw<std::int64_t>();
    case 2: return static_cast<std::int64_t>(static_cast<int8_t>(in.byte()));  // around zero
    case 3: return in.raw<double>();
    case 4: return in.text();
    case 5: {
      qlm::PlistData bytes;
      for (uint8_t n = in.byte(); n > 0 && !in.empty(); --n) bytes.push_back(in.byte());
      return bytes;
    }
    case 6: {
      qlm::PlistArray list;
      for (uint8_t n = in.byte() % 4; depth < 3 && n > 0 && !in.empty(); --n) list.push_back(value(in, depth + 1));
      return list;
    }
    default: {
      qlm::PlistDictionary record;
      for (uint8_t n = in.byte() % 8; depth < 3 && n > 0 && !in.empty(); --n) {
        auto k = key(in);
        record.insert_or_assign(k, value(in, depth + 1));
      }
      return record;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  std::optional<qlm::PlistValue> stored;
  if (!in.empty()) stored = value(in, 0);
  auto marks = qlm::readAdminAlertMarks(stored);
  for (const auto& [kind, mark] : marks) {
    if (mark < 1 || mark > 9007199254740991) std::abort();
  }
  if (qlm::readAdminAlertMarks(qlm::PlistValue(qlm::adminAlertMarksRecord(marks))) != marks) std::abort();
  qlm::adminAlertReply(0, marks);
  return 0;
}
