#pragma once
// Calls the delegate makes into features that arrive later (reminder
// delivery, the About panel, the settings window). Each is
// empty until its feature fills it, and an empty hook does nothing.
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
};

}  // namespace qlm
