#pragma once
// The running application and the small system services around it. All calls
// on the main thread.
#include "portal/core/plist_value.hpp"
#include "portal/core/url.hpp"
#include "portal/platform/menu.hpp"
#include "portal/platform/once.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // A quit was asked for; answer true to end the run. May be answered later.
  virtual void applicationShouldTerminate(Once<bool> reply) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
  virtual void hide() = 0;
  virtual void unhide() = 0;
  virtual bool isHidden() const = 0;
  virtual bool isActive() const = 0;
  // Comes to the front, ignoring other apps.
  virtual void activate() = 0;
  // Dock icon and menu bar.
  virtual void setRegularActivationPolicy() = 0;
  // Asks the delegate, then ends the run when it agrees.
  virtual void terminate() = 0;
  // The target's validateMenuItem is asked for every item (standard ones
  // too) now and whenever validateMenuItems is called; the menu shows those
  // answers in between, and an item it refuses does not run.
  virtual void setMainMenu(const std::vector<Menu>& menus, std::weak_ptr<MenuTarget> target) = 0;
  // Something the target's answers read has changed: ask again and show the
  // answers. The app calls this on each such change; nothing asks on a timer,
  // so an idle app never wakes for its menus.
  virtual void validateMenuItems() = 0;
  virtual void setDockMenuProvider(std::weak_ptr<DockMenuProvider> provider) = 0;
  // While a reason is set, the desktop asks the user (with it) before a
  // log-out or shutdown ends the app; none lets it go again.
  virtual void setLogoutInhibitor(const std::optional<std::string>& reason) = 0;
};

class DockTile {
 public:
  virtual ~DockTile() = default;
  // None removes the badge. `count` is the number the label stands for
  // ("99+" for 150 carries 150): docks that draw counts themselves get it.
  virtual void setBadgeLabel(const std::optional<std::string>& label, std::int64_t count) = 0;
};

// Hands an address to the system's default app (browser, mail, phone).
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  virtual void open(const Url& url) = 0;
};

// The user's preferences, typed as a property list.
class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;
  virtual PlistStore dictionaryRepresentation() const = 0;
  virtual void set(const std::string& key, const PlistValue& value) = 0;
  // Every entry at once, as one write: what the store holds besides them stays.
  virtual void setValues(const PlistStore& entries) = 0;
};

// The standard error stream: one "[qlm] " line per call, the line feed added here.
class ErrorLog {
 public:
  virtual ~ErrorLog() = default;
  virtual void writeLine(std::string_view line) = 0;
};

}  // namespace qlm
