#include "uninstaller/policy/uninstall_policy.hpp"

#include <algorithm>
#include <ctime>

#include <boost/url/parse.hpp>

#include "uninstaller/policy/utf8.hpp"

namespace qlm::UninstallPolicy {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Keeps empty parts: "/a/b" gives "", "a", "b", and a doubled or trailing "/" shows up as an empty
// part. The views point into path, which must outlive them.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// Changes only A to Z, so the result does not depend on the locale and other bytes pass through.
std::string asciiLower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool bundleIsFound(const PracticeMacApp& of, const std::vector<Copy>& found) {
  return std::any_of(found.begin(), found.end(), [&](const Copy& copy) { return copy.bundleID == of.bundleID; });
}

// Ends an address at spaces, control and non-ASCII bytes, quotes and angle brackets. Stopping at
// "?" and "#" is what keeps query and fragment out of PracticeURL.
bool isRunCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte >= 0x7f) return false;
  return std::string_view("\"'<>?#").find(c) == std::string_view::npos;
}

// Expects host in lowercase already, as practiceURL passes it, because only the parsed host is
// lowered here.
std::optional<PracticeURL> countingURL(std::string_view run, std::string_view host) {
  auto parsed = boost::urls::parse_absolute_uri(run);
  if (!parsed || parsed->scheme() != "https" || !parsed->has_authority()) return std::nullopt;
  std::string found = asciiLower(parsed->encoded_host());
  if (found.empty()) return std::nullopt;
  std::string_view name = found;
  // A subdomain counts only when a dot stands right before the suffix: for host "example.org",
  // "my.example.org" matches and "notexample.org" does not.
  bool matches =
      name == host || (name.size() > host.size() && name.ends_with(host) && name[name.size() - host.size() - 1] == '.');
  if (!matches) return std::nullopt;
  return PracticeURL{std::string(run), found, std::string(parsed->encoded_path())};
}

}  // namespace

// Works on the text alone and does not resolve symlinks. "/a/./b//../c/" becomes "/a/c", and a
// relative path that cancels out, such as "a/..", becomes ".".
std::string standardizedPath(std::string_view path) {
  bool absolute = startsWith(path, "/");
  std::vector<std::string_view> kept;
  for (auto part : split(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the part before it, unless that is itself a kept "..". At the root of an
      // absolute path there is nothing to remove, so "/../a" is "/a", while a relative "../a"
      // keeps its "..".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += "/";
    result += kept[i];
  }
  return result.empty() ? "." : result;
}

std::string lastComponent(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts at the last dot only, so "Quellmoor 1.2.app" becomes "Quellmoor 1.2". A name whose only dot
// comes first, like ".app", is returned whole rather than as an empty string.
std::string withoutExtension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::optional<PracticeMacApp> app(std::optional<std::string_view> bundleID) {
  if (!bundleID) return std::nullopt;
  for (const auto& known : apps) {
    if (known.bundleID == *bundleID) return known;
  }
  return std::nullopt;
}

std::string spotlightQuery(const PracticeMacApp& of) { return "kMDItemCFBundleIdentifier == '" + of.bundleID + "'"; }

// Builds one query for each exact identifier, each web-app prefix (with "*" as wildcard) and each
// usable name. The same bundle can answer several queries, so the caller has to merge the results.
std::vector<std::string> spotlightQueries(const DiscoveryRules& rules) {
  std::vector<std::string> queries;
  // std::map keeps its keys sorted by character code already.
  for (const auto& [identifier, role] : rules.apps) {
    queries.push_back("kMDItemCFBundleIdentifier == '" + identifier + "'");
  }
  for (const auto& prefix : rules.webAppPrefixes) {
    queries.push_back("kMDItemCFBundleIdentifier == '" + prefix + "*'");
  }
  for (const auto& [name, role] : rules.names) {
    // A quote or backslash would end or alter the quoted value in the query, so such a name is not
    // searched for.
    if (name.find_first_of("'\\") != std::string::npos) continue;
    queries.push_back("kMDItemContentType == 'com.apple.application-bundle' && kMDItemFSName == '" + name + ".app'");
  }
  return queries;
}

std::vector<SearchFolder> searchFolders(std::string_view home) {
  return {{"/Applications", 2},
          {"/usr/lib/quellmoor", 1},
          {"/usr/local/lib/quellmoor", 1},
          {std::string(home) + "/Applications", 3}};
}

bool mayList(std::string_view path, std::string_view home) {
  if (!startsWith(path, "/")) return false;
  auto parts = split(path);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return false;
  }
  if (standardizedPath(path) != path || !path.ends_with(".app")) return false;
  // A home that is empty or the root would make every path a home path.
  bool homeUsable = startsWith(home, "/") && home.size() > 1;
  std::string homePrefix = std::string(home) + "/";
  bool inHome = homeUsable && startsWith(path, homePrefix);
  bool inSystemFolder = false;
  for (const auto& folder : systemAppFolders) inSystemFolder = inSystemFolder || startsWith(path, folder + "/");
  if (!inHome && !inSystemFolder) return false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == ".Trash") return false;
    if (i + 1 < parts.size() && parts[i].ends_with(".app")) return false;
  }
  if (inHome && startsWith(path, homePrefix + "Library/Developer/Xcode/DerivedData/")) return true;
  return !(inHome && startsWith(path, homePrefix + "Library/"));
}

// Current means sitting at exactly the path the table gives for its identifier. The retired app
// has no such path and identifiers outside the table have no entry, so their copies count as old.
bool isCurrent(const Copy& copy) {
  auto known = app(copy.bundleID);
  return known && known->installedPath && *known->installedPath == copy.path;
}

std::vector<Copy> selection(const std::vector<Copy>& copies, Choice choice) {
  if (choice == Choice::everything) return copies;
  std::vector<Copy> old;
  std::copy_if(copies.begin(), copies.end(), std::back_inserter(old),
               [](const Copy& copy) { return !isCurrent(copy); });
  return old;
}

// True only if at least one copy was found and each found copy of the app is also chosen, compared
// by path. With two copies found and one chosen it is false, so the data stays for the copy left
// behind.
bool removesEveryCopy(const PracticeMacApp& of, const std::vector<Copy>& chosen, const std::vector<Copy>& found) {
  // Without this check an app with no found copies would pass, since all_of holds when nothing
  // contradicts it.
  if (!bundleIsFound(of, found)) return false;
  std::set<std::string> chosenPaths;
  for (const auto& copy : chosen) {
    if (copy.bundleID == of.bundleID) chosenPaths.insert(copy.path);
  }
  return std::all_of(found.begin(), found.end(), [&](const Copy& copy) {
    return copy.bundleID != of.bundleID || chosenPaths.count(copy.path) > 0;
  });
}

// Only builds the paths; they may not exist. An empty bundleID would name the shared folders
// themselves, such as Library/Caches/, so callers must pass a real identifier.
std::vector<std::string> dataPaths(std::string_view bundleID, std::string_view home) {
  std::string library = std::string(home) + "/Library";
  std::string id(bundleID);
  return {library + "/WebKit/" + id,
          library + "/Caches/" + id,
          library + "/HTTPStorages/" + id,
          library + "/HTTPStorages/" + id + ".binarycookies",
          library + "/Cookies/" + id + ".binarycookies",
          library + "/Preferences/" + id + ".plist",
          library + "/Saved Application State/" + id + ".savedState",
          library + "/Application Support/" + id};
}

std::vector<PracticeMacApp> appsWhoseDataGoes(const std::vector<Copy>& chosen, const std::vector<Copy>& found) {
  std::vector<PracticeMacApp> going;
  for (const auto& known : apps) {
    if (removesEveryCopy(known, chosen, found)) going.push_back(known);
  }
  return going;
}

// Same condition as for app data: while one copy of an app that uses the staff key remains,
// removal is not offered.
bool offersStaffKeyRemoval(const std::vector<Copy>& chosen, const std::vector<Copy>& found) {
  return std::any_of(apps.begin(), apps.end(), [&](const PracticeMacApp& known) {
    return known.staffDeviceKey && removesEveryCopy(known, chosen, found);
  });
}

// Covers the device grant only. The staff key is offered separately through offersStaffKeyRemoval
// and does not appear in this list.
std::vector<std::string> keychainServicesWithData(const std::vector<PracticeMacApp>& listed) {
  bool grant = std::any_of(listed.begin(), listed.end(), [](const PracticeMacApp& known) { return known.deviceGrant; });
  return grant ? deviceGrantServices : std::vector<std::string>{};
}

// The "/" added to home keeps a neighbour apart: with home "/Users/a", "/Users/a/x" becomes "~/x"
// but "/Users/ab/x" stays as it is.
std::string displayPath(std::string_view path, std::string_view home) {
  if (path == home) return "~";
  std::string homePrefix = std::string(home) + "/";
  if (!home.empty() && startsWith(path, homePrefix)) {
    std::string shown = "~";
    shown.append(path.substr(home.size()));
    return shown;
  }
  return std::string(path);
}

std::string logLine(std::chrono::system_clock::time_point at, std::string_view action, std::string_view path,
                    std::string_view home) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  // gmtime_r fills the local struct, where gmtime would use a buffer shared between threads.
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // A name holding a line feed must not be able to write a second line.
  std::string line = stamp;
  line += ' ';
  line += escapedForLine(action);
  line += ' ';
  line += escapedForLine(displayPath(path, home));
  return line;
}

// Tries the evidence from strongest to weakest: exact identifier, then name or prefix backed by
// the team signature, then a web app whose files hold a practice address. None means the bundle is
// not the practice's.
std::optional<std::string> classify(std::string_view bundleID, std::string_view name, const DiscoveryRules& rules,
                                    const TeamReader& teamID, const TextReader& webAppText) {
  if (bundleID.empty()) return std::nullopt;
  std::string id(bundleID);
  if (auto known = rules.apps.find(id); known != rules.apps.end()) return known->second;

  std::optional<std::string> nameRole;
  if (auto named = rules.names.find(std::string(name)); named != rules.names.end()) {
    nameRole = named->second;
  }
  bool prefixMatch = !rules.identifierPrefix.empty() && startsWith(id, rules.identifierPrefix);
  // A look-alike name or prefix counts only with the practice's signature.
  if (!rules.teamIdentifier.empty() && (nameRole || prefixMatch)) {
    // A missing or different team does not end the search; the bundle can still qualify as a web
    // app below.
    auto team = teamID();
    if (team && *team == rules.teamIdentifier) {
      if (nameRole) return nameRole;
      return id.find("admin") != std::string::npos ? "admin" : "client";
    }
  }

  bool webApp = std::any_of(rules.webAppPrefixes.begin(), rules.webAppPrefixes.end(),
                            [&](const std::string& prefix) { return startsWith(id, prefix); });
  if (!webApp) return std::nullopt;
  auto address = practiceURL(webAppText(), rules);
  if (!address) return std::nullopt;
  const auto& adminPrefix = rules.adminPathPrefix;
  if (adminPrefix.empty()) return "client";
  // The added "/" stops a longer word from matching: with prefix "/admin", "/admin/users" is admin
  // but "/administrator" is client.
  if (address->path == adminPrefix || startsWith(address->path, adminPrefix + "/")) return "admin";
  return "client";
}

// Returns the first address in the text that belongs to the practice host or a subdomain; an empty
// host matches nothing.
std::optional<PracticeURL> practiceURL(std::string_view text, const DiscoveryRules& rules) {
  std::string host = asciiLower(rules.practiceHost);
  if (host.empty()) return std::nullopt;
  constexpr std::string_view marker = "https://";
  std::size_t from = 0;
  while (true) {
    auto start = text.find(marker, from);
    if (start == std::string_view::npos) return std::nullopt;
    auto end = start;
    while (end < text.size() && isRunCharacter(text[end])) ++end;
    if (auto found = countingURL(text.substr(start, end - start), host)) return found;
    from = start + marker.size();
  }
}

std::optional<std::string> dockTilePath(std::string_view tileURL) {
  auto parsed = boost::urls::parse_uri(tileURL);
  if (!parsed || asciiLower(parsed->scheme()) != "file") return std::nullopt;
  std::string path = parsed->path();
  if (path.empty()) return std::nullopt;
  // Standardizing also drops the trailing "/" of a folder URL.
  return standardizedPath(path);
}

// Tiles without a URL, or with one that is not a file URL, are skipped. The removed paths must be
// in standardized form, since the comparison is exact.
std::vector<std::size_t> dockTilesToRemove(const std::vector<std::optional<std::string>>& tiles,
                                           const std::set<std::string>& removed) {
  std::vector<std::size_t> indexes;
  // The test reads i before lowering it, so the unsigned index stops at 0 instead of wrapping, and
  // an empty list never enters the loop.
  for (std::size_t i = tiles.size(); i-- > 0;) {
    if (!tiles[i]) continue;
    auto path = dockTilePath(*tiles[i]);
    if (path && removed.count(*path) > 0) indexes.push_back(i);
  }
  return indexes;
}

std::optional<std::string> removedSummary(std::size_t count) {
  if (count == 0) return std::nullopt;
  if (count == 1) return "Removed 1 older copy of the app.";
  return "Removed " + std::to_string(count) + " older copies of the app.";
}

}  // namespace qlm::UninstallPolicy
