#pragma once
// The settings window's services on Linux: the bundle's Info.plist, a
// background thread and opening at log-in as an XDG autostart entry.
#include "portal/platform/app_bundle.hpp"
#include "portal/platform/application.hpp"
#include "portal/platform/background_queue.hpp"
#include "portal/platform/linux/desktop/xdg_autostart.hpp"
#include "portal/platform/login_item.hpp"

#include <filesystem>
#include <optional>

typedef struct _GThreadPool GThreadPool;

namespace qlm::gtk {

// Read once, at start; a missing or damaged file gives an empty dictionary.
class FileAppBundle : public AppBundle {
 public:
  explicit FileAppBundle(const std::optional<std::filesystem::path>& infoPlist);
  const PlistDictionary& infoDictionary() const override { return info_; }

 private:
  PlistDictionary info_;
};

// One GLib worker thread; work given before the end still runs before the
// queue goes (a forget that was asked for is finished).
class GlibBackgroundQueue : public BackgroundQueue {
 public:
  GlibBackgroundQueue();
  ~GlibBackgroundQueue() override;
  GlibBackgroundQueue(const GlibBackgroundQueue&) = delete;
  GlibBackgroundQueue& operator=(const GlibBackgroundQueue&) = delete;
  void async(UniqueFunction<void()> work) override;

 private:
  GThreadPool* pool_ = nullptr;
};

// Registered: the entry is in the autostart folder and not switched off.
// "Requires approval" stands for an autostart folder the app cannot write:
// the user then gets the folder shown, where the desktop's own tools act.
class XdgLoginItem : public LoginItem {
 public:
  XdgLoginItem(std::optional<linux_backend::AutostartFacts> facts, SystemOpener& opener, ErrorLog& log)
      : facts_(std::move(facts)), opener_(opener), log_(log) {}
  LoginItemStatus status() const override;
  bool registerItem() override;
  bool unregister() override;
  void openSystemSettingsLoginItems() override;

  std::optional<std::filesystem::path> entryPath() const;

 private:
  std::optional<linux_backend::AutostartFacts> facts_;
  SystemOpener& opener_;
  ErrorLog& log_;
};

}  // namespace qlm::gtk
