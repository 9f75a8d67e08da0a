#pragma once
// The notifications waiting for their time, kept by the app itself since the
// desktop holds no schedule: $XDG_DATA_HOME/<bundle id>/pending-notifications.json.
// Replaced as a whole on every change, so a crash leaves the old set or the
// new one; a damaged file is kept aside and reads as empty.
#include "portal/platform/notification_center.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::linux_backend {

inline constexpr std::size_t pendingStoreMaxBytes = 256 * 1024;
inline constexpr std::size_t pendingStoreMaxEntries = 128;
inline constexpr std::size_t pendingTextMaxBytes = 512;

struct PendingNotification {
  std::string identifier;
  NotificationContent content;
  std::int64_t dueMs = 0;  // wall clock, milliseconds since 1970

  bool operator==(const PendingNotification& other) const;
};

// Nothing when `bundleId` is no plain reverse-DNS name or no home is known.
std::optional<std::filesystem::path> pendingStorePath(std::string_view bundleId);

// Identifiers, user-info keys and threads we write ourselves: our prefixes,
// lower-case letters, digits and "-" / "." only, so that a unit name can be
// made from an identifier.
bool isStoredIdentifier(std::string_view identifier);

std::string pendingStoreText(const std::vector<PendingNotification>& pending);
// Nothing unless every entry passes; the whole set or none.
std::optional<std::vector<PendingNotification>> readPendingStoreText(std::string_view text);

class PendingStore {
 public:
  explicit PendingStore(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }
  // Missing: empty. Anything but a regular file of ours (a FIFO, a link, a
  // folder, a truncated or oversized file): kept aside under a new name,
  // one log line, empty.
  std::vector<PendingNotification> read() const;
  bool write(const std::vector<PendingNotification>& pending) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qlm::linux_backend
