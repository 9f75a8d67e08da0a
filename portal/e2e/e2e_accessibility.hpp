#pragma once
// The app's accessibility tree as a screen reader reads it: the AT-SPI
// registry of the session, read by a separate process (qlm-atspi-tree).
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qlm::e2e {

struct AccessibleNode {
  int depth = 0;
  std::string role;
  std::string name;
  bool enabled = false;
};

// The tree of process `pid`, in document order; `folder` takes the reader's output.
std::vector<AccessibleNode> accessibilityTree(pid_t pid, const std::filesystem::path& folder);
std::string describeTree(const std::vector<AccessibleNode>& nodes);
// Whether some object of the tree is named `name`.
bool treeNames(const std::vector<AccessibleNode>& nodes, const std::string& name);

}  // namespace qlm::e2e
