#pragma once
// A property-list value as read from a file: the few shapes the uninstaller
// looks at, and "other" for everything it ignores (dates, data, UIDs).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qlm {

struct PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDict = std::map<std::string, PropertyValue>;

struct PropertyValue {
  struct Other {
    bool operator==(const Other&) const = default;
  };
  std::variant<Other, bool, std::int64_t, double, std::string, PropertyArray, PropertyDict> value;

  const std::string* string() const { return std::get_if<std::string>(&value); }
  const PropertyArray* array() const { return std::get_if<PropertyArray>(&value); }
  const PropertyDict* dict() const { return std::get_if<PropertyDict>(&value); }
  bool operator==(const PropertyValue&) const = default;
};

// The string under `key`, none when missing or of another type.
inline std::optional<std::string> stringValue(const PropertyDict& dict, const std::string& key) {
  auto found = dict.find(key);
  if (found == dict.end() || found->second.string() == nullptr) return std::nullopt;
  return *found->second.string();
}

}  // namespace qlm
