#pragma once
// Reading an enumeration back from the raw value its `toRawValue` gives.
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string_view>

namespace qlm {

// The first of `cases` whose raw value is exactly `raw` (case-sensitive).
template <std::ranges::input_range Cases>
std::optional<std::ranges::range_value_t<Cases>> caseWithRawValue(const Cases& cases, std::string_view raw) {
  for (auto each : cases) {
    if (toRawValue(each) == raw) return each;
  }
  return std::nullopt;
}

template <class Enum>
std::optional<Enum> caseWithRawValue(std::initializer_list<Enum> cases, std::string_view raw) {
  for (Enum each : cases) {
    if (toRawValue(each) == raw) return each;
  }
  return std::nullopt;
}

}  // namespace qlm
