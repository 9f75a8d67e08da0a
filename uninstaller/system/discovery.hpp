#pragma once
// Finding every copy of the practice's apps. The system part is a contract
// so that the same walk over candidates runs on any platform; everything here
// runs on discovery's one background queue and only reads.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/policy/discovery_rules.hpp"
#include "uninstaller/policy/property_value.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace qlm {

class DiscoverySystem {
 public:
  virtual ~DiscoverySystem() = default;
  // Bundle paths that the file index returns for one query.
  virtual std::vector<std::string> spotlight(const std::string& query) = 0;
  // ".app" bundle paths inside `folder`, never inside packages, down to `depth`.
  virtual std::vector<std::string> walk(const std::string& folder, int depth) = 0;
  // The bundle's code-signing team, none when unsigned or unknown.
  virtual std::optional<std::string> teamIdentifier(const std::string& bundle) = 0;
  // The dictionary property list at `path`; none when missing, unreadable or not a dictionary.
  virtual std::optional<PropertyDict> readPropertyList(const std::string& path) = 0;
  // Entry names of a folder in listing order; empty when it cannot be read.
  virtual std::vector<std::string> listFolder(const std::string& path) = 0;
  // Bytes of a regular file (symlinks are not followed) of at most `maxBytes`.
  virtual std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) = 0;
  // True when the file index could not look everywhere (it ran out of time),
  // so a copy may be missing from what it returned.
  virtual bool searchCutShort() = 0;
};

inline constexpr std::size_t webAppFileMaxBytes = 1048575;

// The sorted copies: current ones first, then by path.
std::vector<UninstallPolicy::Copy> findCopies(DiscoverySystem& system, const std::string& home,
                                              const std::optional<DiscoveryRules>& rules);
// The text of a bundle's property and resource files, for web-app recognition.
std::string webAppText(DiscoverySystem& system, const std::string& bundle);
// The bundle's information property list, or that of the app it wraps.
std::optional<PropertyDict> bundleInfo(DiscoverySystem& system, const std::string& bundle);

}  // namespace qlm
