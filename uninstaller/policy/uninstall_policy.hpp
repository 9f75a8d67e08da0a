#pragma once
// Every decision of the uninstaller, free of files, processes and windows.
// Safe to call from any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "uninstaller/policy/discovery_rules.hpp"

namespace qlm {

// One of the practice's apps that the uninstaller knows by itself.
struct PracticeMacApp {
  std::string bundleID;
  std::string name;
  std::optional<std::string> installedPath;
  bool staffDeviceKey = false;
  bool deviceGrant = false;

  bool operator==(const PracticeMacApp&) const = default;
};

namespace UninstallPolicy {

// One copy of an app found on this computer.
struct Copy {
  std::string path;
  std::string bundleID;
  std::string version;
  std::string role;

  bool operator==(const Copy&) const = default;
};

enum class Choice { oldCopies, everything };

inline const PracticeMacApp client{"org.quellmoor.portal", "Quellmoor", "/Applications/Quellmoor.app", false, true};
inline const PracticeMacApp admin{"org.quellmoor.admin", "Quellmoor Admin", "/Applications/Quellmoor Admin.app", true,
                                  false};
inline const PracticeMacApp retired{"org.quellmoor.desktop", "Quellmoor (retired app)", std::nullopt, false, false};
// Table order is the order of every walk over the apps.
inline const std::vector<PracticeMacApp> apps{client, admin, retired};

inline constexpr std::string_view uninstallerBundleID = "org.quellmoor.uninstaller";
inline constexpr double quitWaitSeconds = 10.0;
// The same keychain services the portal app keeps its secrets under.
inline const std::vector<std::string> staffKeyServices{"org.quellmoor.staff-device-key.credential",
                                                       "org.quellmoor.staff-device-key.biometry",
                                                       "org.quellmoor.staff-device-key.enclave"};
inline const std::vector<std::string> deviceGrantServices{"org.quellmoor.device-grant"};

// The system's folders of installed apps: the installer's, and where the
// system's packages (or `cmake --install` to /usr, /usr/local) put them.
inline const std::vector<std::string> systemAppFolders{"/Applications", "/usr/lib/quellmoor",
                                                       "/usr/local/lib/quellmoor"};

struct SearchFolder {
  std::string path;
  int depth = 0;
  bool operator==(const SearchFolder&) const = default;
};

// An https address of the practice found in a text.
struct PracticeURL {
  std::string text;  // the address as found, without query and fragment
  std::string host;  // lowercased
  std::string path;  // percent-encoded path
  bool operator==(const PracticeURL&) const = default;
};

using TeamReader = std::function<std::optional<std::string>()>;
using TextReader = std::function<std::string()>;

std::optional<PracticeMacApp> app(std::optional<std::string_view> bundleID);
std::string spotlightQuery(const PracticeMacApp& app);
std::vector<std::string> spotlightQueries(const DiscoveryRules& rules);
std::vector<SearchFolder> searchFolders(std::string_view home);
bool mayList(std::string_view path, std::string_view home);
bool isCurrent(const Copy& copy);
std::vector<Copy> selection(const std::vector<Copy>& copies, Choice choice);
bool removesEveryCopy(const PracticeMacApp& of, const std::vector<Copy>& chosen, const std::vector<Copy>& found);
std::vector<std::string> dataPaths(std::string_view bundleID, std::string_view home);
std::vector<PracticeMacApp> appsWhoseDataGoes(const std::vector<Copy>& chosen, const std::vector<Copy>& found);
bool offersStaffKeyRemoval(const std::vector<Copy>& chosen, const std::vector<Copy>& found);
std::vector<std::string> keychainServicesWithData(const std::vector<PracticeMacApp>& apps);
std::string displayPath(std::string_view path, std::string_view home);
std::string logLine(std::chrono::system_clock::time_point at, std::string_view action, std::string_view path,
                    std::string_view home);
// Each reader is called at most once, and only when the decision needs it.
std::optional<std::string> classify(std::string_view bundleID, std::string_view name, const DiscoveryRules& rules,
                                    const TeamReader& teamID, const TextReader& webAppText);
std::optional<PracticeURL> practiceURL(std::string_view text, const DiscoveryRules& rules);
std::optional<std::string> dockTilePath(std::string_view tileURL);
// Highest index first, so deleting in order never shifts one still to go.
std::vector<std::size_t> dockTilesToRemove(const std::vector<std::optional<std::string>>& tiles,
                                           const std::set<std::string>& removed);
std::optional<std::string> removedSummary(std::size_t count);

// The path with ".", ".." and repeated or trailing "/" resolved.
std::string standardizedPath(std::string_view path);
// The last path component, and the same without its extension.
std::string lastComponent(std::string_view path);
std::string withoutExtension(std::string_view name);

}  // namespace UninstallPolicy
}  // namespace qlm
