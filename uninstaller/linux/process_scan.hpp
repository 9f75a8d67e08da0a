#pragma once
// Running programs whose executable lies inside a bundle, read from /proc.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qlm {

struct RunningCopy {
  pid_t pid;
  std::string bundle;    // as the copy was found
  std::string resolved;  // with every link resolved, as the kernel names the executable
};

// Processes whose executable is inside one of `bundles` (order of `bundles`);
// a bundle reached through links is compared by where the links lead.
std::vector<RunningCopy> processesInside(const std::vector<std::string>& bundles);
// True while the process runs with its executable still inside `bundle`
// (a zombie, a gone process or a reused id counts as ended).
bool stillRunning(const RunningCopy& copy);

}  // namespace qlm
