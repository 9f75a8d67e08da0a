/*
 * Chooses which helper executable to start, using install paths fixed at build time.
 */
#include "uninstaller/linux/helper_program.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace qlm {
namespace {

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

}  // namespace

std::string installedHelperPath() { return QLMU_INSTALLED_HELPER; }

std::string installedProgramFolder() { return QLMU_INSTALLED_PROGRAM_FOLDER; }

std::string helperProgram(const std::string& programFolder) {
  // Both sides are resolved, so reaching the installed folder through a symlink still counts. A
  // path that cannot be resolved is compared as written.
  if (resolved(programFolder) == resolved(installedProgramFolder())) return installedHelperPath();
  std::string beside = programFolder + "/quellmoor-uninstaller-helper";
  return ::access(beside.c_str(), X_OK) == 0 ? beside : installedHelperPath();
}

}  // namespace qlm
