/*
 * Builds the discovery rules from an already parsed property list. The app map is read first and
 * decides the outcome: if it comes out empty, nothing else is read and there are no rules. The
 * other settings are optional and fall back to empty values, so a caller can't tell a missing one
 * from an empty one.
 */
#include "uninstaller/policy/discovery_rules.hpp"

namespace qlm {
namespace {

// All or nothing: one element that is not a dictionary empties the map.
std::map<std::string, std::string> roleMap(const PropertyDict& plist, const std::string& key,
                                           const std::string& keyField) {
  std::map<std::string, std::string> result;
  auto found = plist.find(key);
  if (found == plist.end() || found->second.array() == nullptr) return result;
  // Checked in a pass of its own, so the loop below can dereference dict() without a test.
  for (const auto& element : *found->second.array()) {
    if (element.dict() == nullptr) return {};
  }
  for (const auto& element : *found->second.array()) {
    auto name = stringValue(*element.dict(), keyField);
    auto role = stringValue(*element.dict(), "Role");
    // A dictionary lacking its name or role is skipped alone, without emptying the map. An empty
    // role is kept.
    if (!name || !role || name->empty()) continue;
    // When a name occurs twice, the later element wins.
    result[*name] = *role;
  }
  return result;
}

std::vector<std::string> prefixList(const PropertyDict& plist, const std::string& key) {
  std::vector<std::string> result;
  auto found = plist.find(key);
  if (found == plist.end() || found->second.array() == nullptr) return result;
  for (const auto& element : *found->second.array()) {
    // One element that is not a string discards the whole list, including prefixes already
    // collected. Empty strings are merely dropped, because an empty prefix would match any text.
    if (element.string() == nullptr) return {};
    if (!element.string()->empty()) result.push_back(*element.string());
  }
  return result;
}

}  // namespace

std::optional<DiscoveryRules> DiscoveryRules::fromPlist(const PropertyDict& plist) {
  DiscoveryRules rules;
  rules.apps = roleMap(plist, "Apps", "BundleIdentifier");
  if (rules.apps.empty()) return std::nullopt;
  rules.names = roleMap(plist, "HistoricalNames", "Name");
  rules.teamIdentifier = stringValue(plist, "TeamIdentifier").value_or("");
  rules.identifierPrefix = stringValue(plist, "IdentifierPrefix").value_or("");
  rules.practiceHost = stringValue(plist, "PracticeHost").value_or("");
  rules.adminPathPrefix = stringValue(plist, "AdminPathPrefix").value_or("");
  rules.webAppPrefixes = prefixList(plist, "WebAppIdentifierPrefixes");
  return rules;
}

}  // namespace qlm
