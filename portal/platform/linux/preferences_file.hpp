#pragma once
// The user defaults on Linux: a typed property-list file per app,
// $XDG_CONFIG_HOME/<bundle id>/preferences.plist. Booleans stay booleans and
// integers stay integers, so the tolerant readers behave as on the Mac.
#include "portal/core/plist_value.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qlm::linux_backend {

// Larger files are not read: preferences are a few hundred bytes.
inline constexpr std::size_t preferencesFileMaxBytes = 1024 * 1024;
// Deeper nesting than this is not read (the app writes at most two levels).
inline constexpr int preferencesMaxDepth = 32;

// Nothing when `bundleId` is no plain reverse-DNS name or no home is known.
std::optional<std::filesystem::path> preferencesPath(std::string_view bundleId);

// The store as XML property-list text.
std::string plistXml(const PlistStore& store);
// A store from property-list bytes (XML or binary). Nothing unless the top
// level is a dictionary; values of kinds the app never writes (dates, UIDs)
// and anything nested too deeply are left out.
std::optional<PlistStore> readPlistStore(std::string_view bytes);

class PreferencesFile {
 public:
  explicit PreferencesFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  // Empty when the file is missing; anything else that is no property list of
  // ours (a FIFO, a link, a folder, a damaged file) is kept aside under a new
  // name and reads as empty, with one log line.
  PlistStore read() const;
  // Replaces the file as a whole (replaceFile): a crash leaves the old file
  // or the new one, never half of one.
  bool write(const PlistStore& store) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qlm::linux_backend
