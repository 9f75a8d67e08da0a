#pragma once
// The menu bar and the Dock menu as data; each backend renders it and sends
// the app's own actions back through a MenuTarget.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

enum class MenuAction {
  // The app's own actions, sent to the MenuTarget.
  showAbout,
  openAppSettings,
  runPageCommand,
  printFrontWindow,
  reload,
  goBack,
  goForward,
  zoomActualSize,
  zoomIn,
  zoomOut,
  openHelp,
  openCrisisSupport,
  openDockPlace,
  // Standard actions the backend performs itself (application, key window, focused text).
  hide,
  hideOtherApplications,
  unhideAllApplications,
  terminate,
  performClose,
  undo,
  redo,
  cut,
  copy,
  paste,
  selectAll,
  performMiniaturize,
  performZoom,
  arrangeInFront,
};

inline bool isStandardMenuAction(MenuAction action) { return action >= MenuAction::hide; }

enum class MenuRole { none, services, windows, help };

struct KeyEquivalent {
  // The key as typed ("z", "Z" for Shift-z, "?"); Command is always part of it.
  std::string key;
  bool option = false;
};

struct MenuItem {
  std::string title;
  std::optional<MenuAction> action;
  std::optional<KeyEquivalent> keyEquivalent;
  std::optional<std::string> representedObject;
  bool separator = false;
  MenuRole submenuRole = MenuRole::none;
  std::vector<MenuItem> submenu;

  static MenuItem separatorItem() {
    MenuItem item;
    item.separator = true;
    return item;
  }
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  // The application's windows or help menu.
  MenuRole role = MenuRole::none;
};

// Called on the main thread when the user picks an item of the app's own actions.
class MenuTarget {
 public:
  virtual ~MenuTarget() = default;
  virtual void performMenuAction(const MenuItem& item) = 0;
  // Asked before an item is shown or its key equivalent runs.
  virtual bool validateMenuItem(const MenuItem& item) = 0;
};

// Asked for a fresh Dock menu every time the system shows it.
class DockMenuProvider {
 public:
  virtual ~DockMenuProvider() = default;
  virtual Menu applicationDockMenu() = 0;
};

}  // namespace qlm
