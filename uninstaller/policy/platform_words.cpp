#include "uninstaller/policy/platform_words.hpp"

#include <atomic>

namespace qlm::UninstallPolicy {

const PlatformWords& macPlatformWords() {
  static const PlatformWords words{
      .thisComputer = "this Mac",
      .thisComputers = "this Mac\u2019s",
      .practiceApps = "the practice\u2019s Mac apps",
      .keySignIn = "Touch ID sign-in",
      .administratorPassword = "your Mac\u2019s password",
      .desktopAsks = "macOS may ask you to allow it.",
      .fileManager = "the Finder",
      .dataFolder = "your Library folder",
  };
  return words;
}

// polkit asks for an administrator's password; the staff key is held with a
// fingerprint (fprintd); the Secret Service may ask to unlock the keyring.
const PlatformWords& linuxPlatformWords() {
  static const PlatformWords words{
      .thisComputer = "this computer",
      .thisComputers = "this computer\u2019s",
      .practiceApps = "the practice\u2019s apps",
      .keySignIn = "fingerprint sign-in",
      .administratorPassword = "an administrator\u2019s password",
      .desktopAsks = "Your desktop may ask you to unlock your keyring.",
      .fileManager = "the file manager",
      .dataFolder = "your home folder",
  };
  return words;
}

namespace {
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

}  // namespace qlm::UninstallPolicy
