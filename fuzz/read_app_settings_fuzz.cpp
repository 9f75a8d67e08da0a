// Stored preferences of any shape: the reader never fails, never leaves the
// choice lists, and what it writes reads back unchanged.
#include "portal/core/app_settings.hpp"

#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fuzzing::Bytes;

// Keys the reader knows, near misses, and one free-form key.
std::string key(Bytes& in) {
  // The first byte picks an entry by its index: 2 gives "qlm.textSize", and 14 or more falls past
  // the table's 14 entries and reads a free-form key instead.
  static const char* const known[] = {
      "qlm.closeWindow",     "qlm.dockBadge",
      "qlm.textSize",        "qlm.lockAfterMinutes",
      "qlm.reminders",       "qlm.alerts.crisis",
      "qlm.alerts.safety",   "qlm.alerts.messages",
      "qlm.alerts.signoffs", "qlm.alerts.refills",
      "qlm.alertMarks",      "QLM.textSize",
      "qlm.alerts.",         "",
  };
  const uint8_t pick = in.byte();
  constexpr size_t count = sizeof(known) / sizeof(known[0]);
  return pick < count ? known[pick] : in.text();
}

// N is deduced from the argument, so choice lists of different lengths share this one search.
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
  // Each pass takes at least the key's pick byte, so the loop ends. If the input runs out inside
  // an entry, the missing bytes read as zero.
  while (!in.empty()) {
    std::string k = key(in);
    // Keys inside nested dictionaries are free text. The scale of 5 puts small integers on
    // multiples of five from -640 to 635, so a byte of 20 becomes 100.
    qlm::PlistValue v = fuzzing::plistValue(in, {[](Bytes& b) { return b.text(); }, 5});
    // A value that yields no integer passes; one that does must lie strictly between minus and
    // plus a million. This has to come before v is moved into the store.
    if (auto whole = qlm::appSettingsInteger(v); whole && (*whole <= -1'000'000 || *whole >= 1'000'000)) std::abort();
    stored.insert_or_assign(std::move(k), std::move(v));
  }
  const qlm::AppSettings settings = qlm::readAppSettings(stored);
  if (!listed(qlm::textSizeChoices, settings.textSizePercent)) std::abort();
  if (!listed(qlm::lockAfterChoices, settings.lockAfterMinutes)) std::abort();
  if (!(qlm::readAppSettings(qlm::appSettingsRecord(settings)) == settings)) std::abort();
  return 0;
}
