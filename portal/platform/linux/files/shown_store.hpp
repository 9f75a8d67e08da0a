#pragma once
// What the app showed and has not seen closed, kept in the runtime folder
// ($XDG_RUNTIME_DIR/<bundle id>/shown-notifications.json) so that a later
// process of the same session (the app after a deliver-only start, or after
// a restart) can close it. Each entry names the server that showed it: an id
// means something only to the same server process on the same bus.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::linux_backend {

inline constexpr std::size_t shownStoreMaxBytes = 64 * 1024;
inline constexpr std::size_t shownStoreMaxEntries = 128;

// The server's identity: the bus (its GUID), the server's connection on it,
// and what GetServerInformation answered.
struct NotificationServerIdentity {
  std::string bus;
  std::string owner;
  std::string name;
  std::string vendor;
  std::string version;
  bool operator==(const NotificationServerIdentity&) const = default;
};

struct ShownNotification {
  std::uint32_t id = 0;  // the server's id
  std::string identifier;
  NotificationServerIdentity server;
  bool operator==(const ShownNotification&) const = default;
};

std::optional<std::filesystem::path> shownStorePath(std::string_view bundleId);
std::string shownStoreText(const std::vector<ShownNotification>& shown);
// Nothing unless every entry passes.
std::optional<std::vector<ShownNotification>> readShownStoreText(std::string_view text);

class ShownStore {
 public:
  explicit ShownStore(std::filesystem::path path) : path_(std::move(path)) {}
  // Missing: empty. Anything but a small regular file, or damaged: empty, with one log line.
  std::vector<ShownNotification> read() const;
  // An empty set removes the file.
  bool write(const std::vector<ShownNotification>& shown) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qlm::linux_backend
