// A stored marks record of any shape: the reader never fails, keeps only
// positive safe integers, and what it writes reads back unchanged.
#include "portal/alerts/admin_alert_marks.hpp"

#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fuzzing::Bytes;

// The kinds' raw values, near misses, and a free-form key.
std::string key(Bytes& in) {
  static const char* const known[] = {"crisis", "safety", "messages", "signoffs", "refills", "Crisis", "", "crisis "};
  const uint8_t pick = in.byte();
  constexpr size_t count = sizeof(known) / sizeof(known[0]);
  return pick < count ? known[pick] : in.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  std::optional<qlm::PlistValue> stored;
  if (!in.empty()) stored = fuzzing::plistValue(in, {key, 1});
  auto marks = qlm::readAdminAlertMarks(stored);
  for (const auto& [kind, mark] : marks) {
    if (mark < 1 || mark > 9007199254740991) std::abort();
  }
  if (qlm::readAdminAlertMarks(qlm::PlistValue(qlm::adminAlertMarksRecord(marks))) != marks) std::abort();
  qlm::adminAlertReply(0, marks);
  return 0;
}
