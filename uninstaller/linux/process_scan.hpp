#pragma once
// Running programs whose executable lies inside a bundle, read from /proc.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qlm {

struct RunningCopy {
  pid_t pid;
  std::string bundle;
};

// Processes whose executable is inside one of `bundles` (order of `bundles`).
std::vector<RunningCopy> processesInside(const std::vector<std::string>& bundles);
// True while the process runs with its executable still inside `bundle`
// (a zombie, a gone process or a reused id counts as ended).
bool stillRunning(const RunningCopy& copy);

}  // namespace qlm
