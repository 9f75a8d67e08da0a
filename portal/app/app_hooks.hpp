#pragma once
// Calls the delegate makes into features that arrive later (reminder
// delivery, the capture hold, the About panel, the settings window). Each is
// empty until its feature fills it, and an empty hook does nothing.
#include <functional>
#include <string>

namespace qlm {

struct AppHooks {
  // Opens a clicked reminder's page path in the page.
  std::function<void(const std::string& path)> deliverReminderOpen;
  // Mutes or restores the camera and microphone after the lock or away state changed.
  std::function<void()> updateCaptureHold;
  std::function<void()> showAbout;
  std::function<void()> openAppSettings;
};

}  // namespace qlm
