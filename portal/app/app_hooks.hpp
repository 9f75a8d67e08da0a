#pragma once
// Calls the delegate makes into features that arrive later (reminder
// delivery, the About panel, the settings window). Each is
// empty until its feature fills it, and an empty hook does nothing.
#include <functional>
#include <string>

namespace qlm {

struct AppHooks {
  // Opens a clicked reminder's page path in the page.
  std::function<void(const std::string& path)> deliverReminderOpen;
  // Told after each pass of the capture hold (the lock or the away state changed).
  std::function<void()> updateCaptureHold;
  std::function<void()> showAbout;
  std::function<void()> openAppSettings;
};

}  // namespace qlm
