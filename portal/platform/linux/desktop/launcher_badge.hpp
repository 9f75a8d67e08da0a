#pragma once
// The count on the app's launcher icon: the Unity LauncherEntry protocol
// (com.canonical.Unity.LauncherEntry on the session bus), which docks,
// Plasma and the GNOME dash extensions read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;

namespace qlm::linux_backend {

inline constexpr std::string_view launcherEntryInterface = "com.canonical.Unity.LauncherEntry";

class LauncherBadge {
 public:
  // `desktopFileId` like "org.quellmoor.portal.desktop"; the entry is keyed
  // by "application://" + it. Answers Query for docks that start later.
  LauncherBadge(GDBusConnection* connection, std::string desktopFileId);
  ~LauncherBadge();
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;

  // The session bus, or nothing when there is none (the badge is then skipped).
  static std::unique_ptr<LauncherBadge> onSessionBus(std::string desktopFileId);

  std::string appUri() const;
  std::string objectPath() const;

  // Docks draw the count themselves: a badge sends the count its label
  // stands for ("99+" for 150 is 150); no label hides the count.
  void setBadge(const std::optional<std::string>& label, std::int64_t count);
  void setCount(std::optional<std::int64_t> count);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qlm::linux_backend
