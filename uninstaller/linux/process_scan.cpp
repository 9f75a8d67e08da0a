/*
 * Finds the processes that run from given bundles by comparing the /proc executable links with the
 * bundles' resolved paths. One pass over /proc collects ids and executables, then each bundle is
 * matched against that list. The resolved path is kept in each result, so a caller can poll
 * stillRunning, which reads /proc afresh.
 */
#include "uninstaller/linux/process_scan.hpp"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace qlm {
namespace {

// readlink adds no terminating zero, so the length sets the end. A process whose link cannot be
// read gives none and is left out.
std::optional<std::string> executableOf(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char target[PATH_MAX];
  auto length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return std::nullopt;
  std::string path(target, static_cast<std::size_t>(length));
  // The kernel adds this suffix once the executable is unlinked; without it the path still
  // compares as before.
  constexpr std::string_view deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  return path;
}

// The program name stands in parentheses and may itself contain some, so the last one counts: in
// "42 (a) b) Z 1" it is at index 8 and the state at 10. An unreadable line counts as ended.
bool isZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

// The slash test keeps "/x/A.app2/run" out of "/x/A.app".
bool inside(const std::string& path, const std::string& bundle) {
  return path.size() > bundle.size() && path.compare(0, bundle.size(), bundle) == 0 && path[bundle.size()] == '/';
}

struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::vector<RunningCopy> processesInside(const std::vector<std::string>& bundles) {
  std::vector<std::pair<pid_t, std::string>> running;
  std::unique_ptr<DIR, DirClose> proc(::opendir("/proc"));
  if (!proc) return {};
  while (auto* entry = ::readdir(proc.get())) {
    std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    if (auto exe = executableOf(pid)) running.emplace_back(pid, *exe);
  }
  std::vector<RunningCopy> found;
  for (const auto& bundle : bundles) {
    char resolved[PATH_MAX];
    if (::realpath(bundle.c_str(), resolved) == nullptr) continue;  // nothing there runs
    for (const auto& [pid, exe] : running) {
      if (inside(exe, resolved) && !isZombie(pid)) found.push_back({pid, bundle, resolved});
    }
  }
  return found;
}

bool stillRunning(const RunningCopy& copy) {
  auto exe = executableOf(copy.pid);
  return exe && inside(*exe, copy.resolved) && !isZombie(copy.pid);
}

}  // namespace qlm
