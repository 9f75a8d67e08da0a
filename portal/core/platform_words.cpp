#include "portal/core/platform_words.hpp"

#include <atomic>

namespace qlm {

const PlatformWords& macPlatformWords() {
  static const PlatformWords words{
      .thisComputer = "this Mac",
      .thisComputersTitle = "This Mac",
      .thisComputers = "this Mac\u2019s",
      .lockUnlocker = "Touch ID",
      .keySignIn = "Touch ID sign-in",
      .passwordNote = "On a Mac without Touch ID, your Mac\u2019s login password unlocks it.",
      .keepRunningChoice = "Keep running in the Dock",
      .launcherIcon = "the Dock icon",
      .settingsProgram = "System Settings",
      .desktopTitle = "macOS",
      .desktopInText = "macOS",
      .awayMeans = "Away means hidden, minimized, or while the Mac is locked or asleep.",
      .biometricUnavailable = "Face ID or Touch ID is not available right now.",
  };
  return words;
}

// The lock asks for the login password (PAM); the staff key asks for a
// fingerprint (fprintd). A hidden app has no Dock: it keeps running in the
// background, and its number shows on the launcher's icon where the desktop
// draws one.
const PlatformWords& linuxPlatformWords() {
  static const PlatformWords words{
      .thisComputer = "this computer",
      .thisComputersTitle = "This computer",
      .thisComputers = "this computer\u2019s",
      .lockUnlocker = "your password",
      .keySignIn = "fingerprint sign-in",
      .passwordNote = "Your login password unlocks it.",
      .keepRunningChoice = "Keep running in the background",
      .launcherIcon = "the launcher icon",
      .settingsProgram = "Settings",
      .desktopTitle = "Desktop",
      .desktopInText = "your desktop",
      .awayMeans = "Away means hidden, minimized, or while the computer is locked or asleep.",
      .biometricUnavailable = "Fingerprint sign-in is not available right now.",
  };
  return words;
}

namespace {
// Chosen once before the first text is made and read from any thread after.
std::atomic<const PlatformWords*> chosen{nullptr};
}  // namespace

const PlatformWords& platformWords() {
  const PlatformWords* words = chosen.load(std::memory_order_acquire);
  return words != nullptr ? *words : macPlatformWords();
}

void usePlatformWords(const PlatformWords& words) { chosen.store(&words, std::memory_order_release); }

std::string capitalized(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace qlm
