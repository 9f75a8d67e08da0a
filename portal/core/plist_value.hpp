#pragma once
// A stored preference value, typed as a property list is: a boolean is never
// a number, an integer is never a real. Stores hand these over; readers are tolerant.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qlm {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;
using PlistData = std::vector<std::uint8_t>;

struct PlistValue {
  using Storage = std::variant<std::string, bool, std::int64_t, double, PlistArray, PlistDictionary, PlistData>;
  Storage value;

  PlistValue(std::string v) : value(std::move(v)) {}
  PlistValue(const char* v) : value(std::string(v)) {}
  PlistValue(bool v) : value(v) {}
  PlistValue(std::int64_t v) : value(v) {}
  PlistValue(int v) : value(std::int64_t{v}) {}
  PlistValue(double v) : value(v) {}
  PlistValue(PlistArray v) : value(std::move(v)) {}
  PlistValue(PlistDictionary v) : value(std::move(v)) {}
  PlistValue(PlistData v) : value(std::move(v)) {}

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  bool operator==(const PlistValue&) const = default;
};

// What the user defaults hold: key → value.
using PlistStore = std::map<std::string, PlistValue>;

}  // namespace qlm
