#include "portal/platform/linux/files/bundle_resources.hpp"

#include <string>
#include <system_error>

namespace qlm::linux_backend {

namespace fs = std::filesystem;

std::optional<fs::path> bundleContentsOf(const fs::path& executable) {
  if (!executable.is_absolute() || !executable.has_filename()) return std::nullopt;
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  const std::string name = bundle.filename().string();
  if (name.size() <= 4 || !name.ends_with(".app")) return std::nullopt;
  return contents;
}

ProgramResources programResources(const fs::path& executable, const ProgramResources& buildTree) {
  const auto contents = bundleContentsOf(executable);
  if (!contents) return buildTree;
  ProgramResources installed;
  installed.webExtensionDirectory = *contents / "Frameworks" / "web-extensions";
  installed.unlockCheckProgram = *contents / "MacOS" / unlockCheckProgramName;
  const fs::path page = *contents / "Resources" / "offline.html";
  std::error_code error;
  if (fs::is_regular_file(page, error)) installed.offlinePage = page;
  return installed;
}

std::optional<fs::path> runningExecutable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error || !path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace qlm::linux_backend
