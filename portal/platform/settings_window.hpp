#pragma once
// The settings window and the About panel. The backend draws the window from
// the settings model through `settingsForm` and `settingsAbout`
// (portal/settings/settings_form.hpp) and redraws it whenever the model
// announces a change. All calls on the main thread.
#include "portal/platform/web_types.hpp"
#include "portal/settings/about_panel.hpp"
#include "portal/settings/app_settings_model.hpp"
#include "portal/settings/settings_choices.hpp"

#include <functional>
#include <memory>
#include <string>

namespace qlm {

struct SettingsWindowShape {
  std::string title;
  Size contentSize;
  std::string copyright;  // the About tab's last line
};

class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  virtual void center() = 0;
  virtual void makeKeyAndOrderFront() = 0;
  // Off the screen without closing (the lock); makeKeyAndOrderFront brings it back.
  virtual void orderOut() = 0;
  // On screen: shown and not ordered out or closed.
  virtual bool isVisible() const = 0;
  // Closing hides the window; it keeps its model and its place.
  virtual void close() = 0;
  virtual SettingsFrame frame() const = 0;
  // The frame whose content is `size`, at the window's present place.
  virtual SettingsFrame frameForContentSize(Size size) const = 0;
  virtual void setFrame(const SettingsFrame& frame, bool animate) = 0;
};

class SettingsWindowSystem {
 public:
  virtual ~SettingsWindowSystem() = default;
  // A titled, closable window, neither resizable nor miniaturizable, that
  // shows `model`; `becameKey` runs each time it gets the keyboard focus.
  // Not shown until makeKeyAndOrderFront.
  virtual std::shared_ptr<SettingsWindow> makeSettingsWindow(const SettingsWindowShape& shape,
                                                             std::shared_ptr<AppSettingsModel> model,
                                                             std::function<void()> becameKey) = 0;
  // The desktop's standard About panel, with the app's icon.
  virtual void showAboutPanel(const AboutPanelOptions& options) = 0;
  // Takes the About panel off screen, if it is there (the lock does).
  virtual void orderOutAboutPanel() = 0;
};

}  // namespace qlm
