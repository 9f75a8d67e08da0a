#pragma once
// The small system services on Linux: the Trash (freedesktop, through GIO),
// the default apps, standard error, the user defaults file, the launcher
// badge.
#include "portal/platform/application.hpp"
#include "portal/platform/linux/desktop/launcher_badge.hpp"
#include "portal/platform/linux/files/preferences_file.hpp"
#include "portal/platform/trash.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qlm::gtk {

class GioTrash : public Trash {
 public:
  FileKind kindOf(const Url& fileUrl) override;
  bool moveToTrash(const Url& fileUrl) override;
};

class GioSystemOpener : public SystemOpener {
 public:
  // `ownVariables`: environment variables this program set for itself (its
  // renderer choice); the programs it opens start without them.
  explicit GioSystemOpener(ErrorLog& log, std::vector<std::string> ownVariables = {})
      : log_(log), ownVariables_(std::move(ownVariables)) {}
  void open(const Url& url) override;

 private:
  ErrorLog& log_;
  std::vector<std::string> ownVariables_;
};

class StandardErrorLog : public ErrorLog {
 public:
  void writeLine(std::string_view line) override;
};

// Read once, then every change written through at once.
class PreferencesDefaults : public DefaultsStore {
 public:
  explicit PreferencesDefaults(std::optional<linux_backend::PreferencesFile> file);
  // Read from the file each time: another process may have changed it.
  PlistStore dictionaryRepresentation() const override;
  void set(const std::string& key, const PlistValue& value) override;
  // One rewrite of the file for all of them, none when it holds them already.
  void setValues(const PlistStore& entries) override;

 private:
  std::optional<linux_backend::PreferencesFile> file_;
  PlistStore store_;
};

class LauncherDockTile : public DockTile {
 public:
  explicit LauncherDockTile(std::string desktopFileId) : desktopFileId_(std::move(desktopFileId)) {}
  void setBadgeLabel(const std::optional<std::string>& label, std::int64_t count) override;

 private:
  std::string desktopFileId_;
  std::unique_ptr<linux_backend::LauncherBadge> badge_;
  bool tried_ = false;
};

}  // namespace qlm::gtk
