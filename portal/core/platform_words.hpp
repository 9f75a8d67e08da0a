#pragma once
// The words the apps' own texts use for the things of the desktop they run
// on: the computer, what unlocks the app, where a hidden app lives, the
// desktop's settings program and the desktop itself. The Mac's words are the
// texts' own; another desktop's backend chooses its table once, at start-up,
// before any text is made. Log lines keep their own words.
#include <string>
#include <string_view>

namespace qlm {

struct PlatformWords {
  std::string_view thisComputer;          // "this Mac"
  std::string_view thisComputersTitle;    // "This Mac", a row's title
  std::string_view thisComputers;         // "this Mac’s"
  std::string_view lockUnlocker;          // "Touch ID": what the lock asks for
  std::string_view keySignIn;             // "Touch ID sign-in": the staff key's owner check
  std::string_view passwordNote;          // how the lock is unlocked without the above
  std::string_view keepRunningChoice;     // "Keep running in the Dock"
  std::string_view launcherIcon;          // "the Dock icon"
  std::string_view settingsProgram;       // "System Settings"
  std::string_view desktopTitle;          // "macOS", a section's or row's title
  std::string_view desktopInText;         // "macOS", inside a sentence
  std::string_view awayMeans;             // what counts as away from the app
  std::string_view biometricUnavailable;  // the staff key's owner check cannot run

  bool operator==(const PlatformWords&) const = default;
};

const PlatformWords& macPlatformWords();
const PlatformWords& linuxPlatformWords();

// The table every text uses; the Mac's until a backend chooses another.
const PlatformWords& platformWords();
void usePlatformWords(const PlatformWords& words);

// `text` with its first letter upper case (ASCII), for a phrase that starts a sentence.
std::string capitalized(std::string_view text);

}  // namespace qlm
