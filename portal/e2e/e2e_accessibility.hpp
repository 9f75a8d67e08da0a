#pragma once
// The app's accessibility tree as a screen reader reads it: the AT-SPI
// registry of the session, read by a separate process (qlm-atspi-tree).
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qlm::e2e {

struct AccessibleNode {
  int depth = 0;
  std::string role;
  std::string name;
  bool enabled = false;
  int width = 0, height = 0;  // its size in its window; 0 when it tells none
  bool shown = false;         // on screen
};

// The tree of process `pid`, in document order; `folder` takes the reader's output.
std::vector<AccessibleNode> accessibilityTree(pid_t pid, const std::filesystem::path& folder);
std::string describeTree(const std::vector<AccessibleNode>& nodes);
// Whether some object of the tree is named `name`.
bool treeNames(const std::vector<AccessibleNode>& nodes, const std::string& name);

// The index of the first object with `role` and `name` inside the object at
// `within` (its subtree, in document order), when there is one.
std::optional<std::size_t> findWithin(const std::vector<AccessibleNode>& nodes, std::size_t within,
                                      const std::string& role, const std::string& name);
// The roles of the objects that hold the one at `index`, outermost first.
std::vector<std::string> rolesAbove(const std::vector<AccessibleNode>& nodes, std::size_t index);
// The indexes of the application's windows (its children in the tree), in order.
std::vector<std::size_t> windowsOf(const std::vector<AccessibleNode>& nodes);

// Runs the first AT-SPI action (a button's "press") of the object at `index`
// of the tree read last, as a screen reader's user does; false when the object
// there is no longer `node` or the action failed.
bool pressAccessible(pid_t pid, const std::filesystem::path& folder, std::size_t index, const AccessibleNode& node);
// Replaces the text of the editable object at `index` (a field), as a screen
// reader's user types into it; false as pressAccessible, or when the object
// takes no text.
bool setAccessibleText(pid_t pid, const std::filesystem::path& folder, std::size_t index, const AccessibleNode& node,
                       const std::string& text);

}  // namespace qlm::e2e
