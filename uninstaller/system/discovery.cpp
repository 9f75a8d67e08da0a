/*
 * Finds the app copies by collecting paths from the file index and a folder walk, then filtering,
 * identifying and sorting them. System access goes through DiscoverySystem and the decisions come
 * from UninstallPolicy, so this code only joins the two. A candidate that fails a step is skipped
 * and the rest go on.
 */
#include "uninstaller/system/discovery.hpp"

#include <algorithm>
#include <set>

#include "uninstaller/policy/utf8.hpp"

namespace qlm {
namespace {

// The set merges a bundle reported by both the index and the walk, provided the path text is the
// same. Without rules only the built-in apps are queried, but the folders are walked either way.
std::set<std::string> candidates(DiscoverySystem& system, const std::string& home,
                                 const std::optional<DiscoveryRules>& rules) {
  std::set<std::string> paths;
  auto add = [&](const std::vector<std::string>& found) { paths.insert(found.begin(), found.end()); };
  if (rules) {
    for (const auto& query : UninstallPolicy::spotlightQueries(*rules)) add(system.spotlight(query));
  } else {
    for (const auto& app : UninstallPolicy::apps) add(system.spotlight(UninstallPolicy::spotlightQuery(app)));
  }
  for (const auto& folder : UninstallPolicy::searchFolders(home)) add(system.walk(folder.path, folder.depth));
  return paths;
}

}  // namespace

// Falls back to the first app in Wrapper with a readable list. There Info.plist lies directly in
// the app, not under Contents.
std::optional<PropertyDict> bundleInfo(DiscoverySystem& system, const std::string& bundle) {
  if (auto info = system.readPropertyList(bundle + "/Contents/Info.plist")) return info;
  for (const auto& entry : system.listFolder(bundle + "/Wrapper")) {
    if (!entry.ends_with(".app")) continue;
    if (auto info = system.readPropertyList(bundle + "/Wrapper/" + entry + "/Info.plist")) return info;
  }
  return std::nullopt;
}

// Files that cannot be read or exceed the size limit are left out, so the result may be empty;
// classify then finds no address.
std::string webAppText(DiscoverySystem& system, const std::string& bundle) {
  std::vector<std::string> files{bundle + "/Contents/Info.plist"};
  std::string resources = bundle + "/Contents/Resources";
  for (const auto& entry : system.listFolder(resources)) {
    if (entry.ends_with(".plist") || entry.ends_with(".json")) files.push_back(resources + "/" + entry);
  }
  std::string text;
  for (const auto& file : files) {
    auto bytes = system.readSmallFile(file, webAppFileMaxBytes);
    if (!bytes) continue;
    text += UninstallPolicy::decodeUtf8Lossy(*bytes);
    // The line feed ends an address run, so text at the end of one file cannot join the start of
    // the next.
    text += "\n";
  }
  return text;
}

std::vector<UninstallPolicy::Copy> findCopies(DiscoverySystem& system, const std::string& home,
                                              const std::optional<DiscoveryRules>& rules) {
  std::vector<UninstallPolicy::Copy> copies;
  for (const auto& path : candidates(system, home, rules)) {
    // Comes first because it needs only the path, so refused candidates are never opened.
    if (!UninstallPolicy::mayList(path, home)) continue;
    auto info = bundleInfo(system, path);
    if (!info) continue;
    auto bundleID = stringValue(*info, "CFBundleIdentifier");
    if (!bundleID) continue;
    std::string role;
    if (rules) {
      // The name without ".app" is what the rules' names are compared with.
      auto name = UninstallPolicy::withoutExtension(UninstallPolicy::lastComponent(path));
      // The lambdas postpone the signature and file reads until classify asks for them. They hold
      // references to this turn's path, so they must not be kept beyond the call.
      auto classified = UninstallPolicy::classify(
          *bundleID, name, *rules, [&] { return system.teamIdentifier(path); },
          [&] { return webAppText(system, path); });
      if (!classified) continue;
      // Only rules give a role; copies recognized through the built-in table keep an empty one.
      role = *classified;
    } else if (!UninstallPolicy::app(*bundleID)) {
      continue;
    }
    auto version = stringValue(*info, "CFBundleShortVersionString").value_or("");
    copies.push_back({path, *bundleID, version, role});
  }
  std::stable_sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    bool currentA = UninstallPolicy::isCurrent(a), currentB = UninstallPolicy::isCurrent(b);
    if (currentA != currentB) return currentA;
    return a.path < b.path;
  });
  return copies;
}

}  // namespace qlm
