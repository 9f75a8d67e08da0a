#pragma once
// What the suites need of the desktop around the app, on either session: the
// app's windows and their sizes, a window's pixels, and what the user does
// (close a window, type the password on the lock cover and choose Unlock,
// follow a link of the page). On X11 through the X server (XDesktop); on
// Wayland, where no client sees another's windows, through the accessibility
// tree (what a screen reader finds and does) and the pixels the app draws
// itself (its test builds' window snapshots on the session bus).
#include "portal/e2e/e2e_app.hpp"
#include "portal/e2e/e2e_desktop.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::e2e {

struct AppWindow {
  unsigned long id = 0;  // X11: the window; Wayland: its place in the list, from 1
  std::string title;     // Wayland: the frame's name in the tree
  int width = 0, height = 0;
  unsigned long transientFor = 0;  // X11: the window it belongs to, or 0
};

class AppDesktop {
 public:
  // X11 where there is an X display, Wayland where there is only a compositor.
  static std::unique_ptr<AppDesktop> ofSession();
  virtual ~AppDesktop() = default;

  // Why this session cannot run the app's suites ("" when it can).
  virtual std::string problem() const = 0;
  // The X server for what only X11 offers (real key events, focus); none on Wayland.
  virtual XDesktop* x11() { return nullptr; }
  bool wayland() { return x11() == nullptr; }

  // Every window of the app on screen, largest first.
  virtual std::vector<AppWindow> windowsOf(AppRun& app) = 0;
  std::optional<AppWindow> mainWindowOf(AppRun& app);
  virtual std::optional<Screenshot> capture(AppRun& app, const AppWindow& window) = 0;
  // The user closes the window (its close button).
  virtual void close(AppRun& app, const AppWindow& window) = 0;
  // The user types `password` on the window's lock cover and unlocks with it.
  virtual void unlock(AppRun& app, const AppWindow& window, const std::string& password) = 0;
  // The user follows the page's link `name`, which covers the whole window:
  // a click in the window's middle on X11, its action through the tree on Wayland.
  virtual void followLink(AppRun& app, const AppWindow& window, const std::string& name) = 0;
};

// The reason a step that needs real input events is left out on Wayland.
std::string x11Only(const std::string& what);

}  // namespace qlm::e2e
