#pragma once
// The words the uninstaller's texts use for the things of the desktop it
// runs on. The Mac's words are the texts' own; the Linux window chooses its
// table when it is made, before the controller writes a text. Log lines
// keep their own words.
#include <string>
#include <string_view>

namespace qlm::UninstallPolicy {

struct PlatformWords {
  std::string_view thisComputer;           // "this Mac"
  std::string_view thisComputers;          // "this Mac’s"
  std::string_view practiceApps;           // "the practice’s Mac apps"
  std::string_view keySignIn;              // "Touch ID sign-in"
  std::string_view administratorPassword;  // "your Mac’s password"
  std::string_view desktopAsks;            // "macOS may ask you to allow it."
  std::string_view fileManager;            // "the Finder"
  std::string_view dataFolder;             // "your Library folder"

  bool operator==(const PlatformWords&) const = default;
};

const PlatformWords& macPlatformWords();
const PlatformWords& linuxPlatformWords();

// The table every text uses; the Mac's until a backend chooses another.
const PlatformWords& platformWords();
void usePlatformWords(const PlatformWords& words);

// `text` with its first letter upper case (ASCII), for a phrase that starts a sentence.
std::string capitalized(std::string_view text);

}  // namespace qlm::UninstallPolicy
