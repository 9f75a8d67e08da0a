#pragma once
// Where the program finds its own files. Installed, it runs from
// <name>.app/Contents/MacOS/ and everything it needs is inside that bundle;
// run from the build tree, it uses the build's folders.
#include <filesystem>
#include <optional>

namespace qlm::linux_backend {

inline constexpr const char* unlockCheckProgramName = "quellmoor-unlock-check";

struct ProgramResources {
  std::filesystem::path webExtensionDirectory;
  std::optional<std::filesystem::path> offlinePage;
  // The helper that checks the owner's password, beside the program.
  std::filesystem::path unlockCheckProgram;
  bool operator==(const ProgramResources&) const = default;
};

// <bundle>.app/Contents for an executable at <bundle>.app/Contents/MacOS/<name>;
// none for any other place.
std::optional<std::filesystem::path> bundleContentsOf(const std::filesystem::path& executable);

// Inside a bundle: Contents/Frameworks/web-extensions,
// Contents/MacOS/quellmoor-unlock-check and Contents/Resources/offline.html (none when that file is missing), never the
// build tree, so a moved bundle does not reach back into a build folder.
// Anywhere else: `buildTree`.
ProgramResources programResources(const std::filesystem::path& executable, const ProgramResources& buildTree);

// This process's executable, with links resolved (/proc/self/exe); none
// when it cannot be read.
std::optional<std::filesystem::path> runningExecutable();

}  // namespace qlm::linux_backend
