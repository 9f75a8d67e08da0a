// Stored preferences of any shape: the reader never fails, never leaves the
// choice lists, and what it writes reads back unchanged.
#include "portal/core/app_settings.hpp"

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

// Keys the reader knows, near misses, and one free-form key.
std::string key(Bytes& in) {
  static const char* const known[] = {
      "qlm.closeWindow",  "qlm.dockBadge",       "qlm.textSize",     "qlm.lockAfterMinutes", "qlm.reminders",
      "qlm.alerts.crisis", "qlm.alerts.safety",  "qlm.alerts.messages", "qlm.alerts.signoffs", "qlm.alerts.refills",
      "qlm.alertMarks",   "QLM.textSize",        "qlm.alerts.",      "",
  };
  const uint8_t pick = in.byte();
  constexpr size_t count = sizeof(known) / sizeof(known[0]);
  return pick < count ? known[pick] : in.text();
}

qlm::PlistValue value(Bytes& in, int depth) {
  switch (in.byte() % 8) {
    case 0: return (in.byte() & 1) != 0;
    case 1: return in.raw<std::int64_t>();
    case 2: return static_cast<std::int64_t>(static_cast<int8_t>(in.byte())) * 5;  // near the choices
    case 3: return in.raw<double>();
    case 4: return in.text();
    case 5: {
      qlm::PlistData data;
      for (uint8_t n = in.byte(); n > 0 && !in.empty(); --n) data.push_back(in.byte());
      return data;
    }
    case 6: {
      qlm::PlistArray array;
      for (uint8_t n = in.byte() % 4; depth < 3 && n > 0 && !in.empty(); --n) array.push_back(value(in, depth + 1));
      return array;
    }
    default: {
      qlm::PlistDictionary dictionary;
      for (uint8_t n = in.byte() % 4; depth < 3 && n > 0 && !in.empty(); --n) {
        dictionary.insert_or_assign(in.text(), value(in, depth + 1));
      }
      return dictionary;
    }
  }
}

template <size_t N>
bool listed(const std::array<int, N>& choices, int v) {
  for (int c : choices) {
    if (c == v) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  qlm::PlistStore stored;
  while (!in.empty()) {
    std::string k = key(in);
    qlm::PlistValue v = value(in, 0);
    if (auto whole = qlm::appSettingsInteger(v); whole && (*whole <= -1'000'000 || *whole >= 1'000'000)) std::abort();
    stored.insert_or_assign(std::move(k), std::move(v));
  }
  const qlm::AppSettings settings = qlm::readAppSettings(stored);
  if (!listed(qlm::textSizeChoices, settings.textSizePercent)) std::abort();
  if (!listed(qlm::lockAfterChoices, settings.lockAfterMinutes)) std::abort();
  if (!(qlm::readAppSettings(qlm::appSettingsRecord(settings)) == settings)) std::abort();
  return 0;
}
