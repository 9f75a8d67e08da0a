#pragma once
// The rules that widen discovery beyond the built-in app table. They come
// only from the rules file shipped with the program; the signing team and the
// practice's host are deployment settings with no built-in value.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/policy/property_value.hpp"

namespace qlm {

struct DiscoveryRules {
  std::string teamIdentifier;
  std::string identifierPrefix;
  std::string practiceHost;
  std::string adminPathPrefix;
  std::map<std::string, std::string> apps;
  std::map<std::string, std::string> names;
  std::vector<std::string> webAppPrefixes;

  bool operator==(const DiscoveryRules&) const = default;

  // None when "Apps" yields no entry: the file then counts as absent.
  static std::optional<DiscoveryRules> fromPlist(const PropertyDict& plist);
  // Reads the property list at `path` (XML or binary); none when it is
  // missing, not a dictionary, or has no usable "Apps". Defined by the
  // system library, which owns file reading.
  static std::optional<DiscoveryRules> load(const std::string& path);
};

}  // namespace qlm
