#pragma once
// An XDG base folder: the variable when it holds an absolute path, else the
// given folder under $HOME; none without either.
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace qlm::linux_backend {

inline std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* underHome) {
  if (const char* set = std::getenv(variable); set != nullptr && set[0] == '/') return std::filesystem::path(set);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / underHome;
  }
  return std::nullopt;
}

}  // namespace qlm::linux_backend
