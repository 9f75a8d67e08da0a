#pragma once
// Calls the delegate makes at fixed steps (reminder delivery, the capture
// hold, About, settings, the pane's and the settings window's steps at a
// load, the lock, the unlock and a zoom change), for whatever joins them
// and for the tests that fix their order. An empty hook does nothing.
// The flavor with the Doxy pane fills the pane's four at launch: the pane's
// step runs first, then the hook the app was created with, if any.
#include <functional>
#include <string>

namespace qlm {

struct AppHooks {
  // Told of each clicked reminder's page path just before it is opened.
  std::function<void(const std::string& path)> deliverReminderOpen;
  // Told after each pass of the capture hold (the lock or the away state changed).
  std::function<void()> updateCaptureHold;
  std::function<void()> showAbout;
  std::function<void()> openAppSettings;
  // The settings window reads the notification permission again.
  std::function<void()> refreshSettingsStatus;
  // The main page starts a load: the pane never shows over a page being replaced.
  std::function<void()> hidePaneForLoad;
  // The main page finished a load, after the reveal and before the badge
  // check: the pane closes unless the page stays in the signed-in app.
  std::function<void()> closePaneAfterLoad;
  // First step of putting the lock up, before any sheet is ended.
  std::function<void()> orderOutSettingsWindow;
  // The pane hides (true) once the main cover is up and the main page hidden,
  // before the child windows are covered; it shows again (false) once the
  // main cover is down, before the capture hold and the waiting places.
  std::function<void(bool locked)> setPaneLocked;
  // The front page's zoom changed: the pane's place follows the page.
  std::function<void()> placePane;
};

}  // namespace qlm
