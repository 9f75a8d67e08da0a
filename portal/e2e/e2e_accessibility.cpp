#include "portal/e2e/e2e_accessibility.hpp"

#include "portal/e2e/e2e_process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace qlm::e2e {

namespace {
// The reader's exit status, its tree in `out`.
std::optional<int> runReader(const std::vector<std::string>& arguments, const std::filesystem::path& out) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  std::vector<std::string> argv{QLM_E2E_ATSPI_TREE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto reader = Process::spawn(argv, environmentWith({}), fd);
  ::close(fd);
  if (!reader) return std::nullopt;
  return reader->wait(std::chrono::seconds(20));
}
}  // namespace

std::vector<AccessibleNode> accessibilityTree(pid_t pid, const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / "accessibility-tree.txt";
  std::vector<AccessibleNode> nodes;
  if (runReader({std::to_string(pid)}, out) != 0) return nodes;
  std::istringstream lines(readFile(out));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    AccessibleNode node;
    std::string depth;
    std::string state;
    if (!std::getline(fields, depth, '\t') || !std::getline(fields, node.role, '\t') ||
        !std::getline(fields, node.name, '\t') || !std::getline(fields, state, '\t')) {
      continue;
    }
    node.depth = std::stoi(depth);
    node.enabled = state == "enabled";
    std::string shown;
    fields >> node.width >> node.height >> shown;
    node.shown = shown == "shown";
    nodes.push_back(node);
  }
  return nodes;
}

std::string describeTree(const std::vector<AccessibleNode>& nodes) {
  std::string text;
  for (const auto& node : nodes) {
    // Two spaces a level: a disabled button "Save" at depth 2 becomes four spaces, then button
    // "Save" (disabled).
    text += std::string(static_cast<std::size_t>(node.depth) * 2, ' ') + node.role + " \"" + node.name + "\"" +
            (node.enabled ? "" : " (disabled)") + "\n";
  }
  return text;
}

bool treeNames(const std::vector<AccessibleNode>& nodes, const std::string& name) {
  return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) { return node.name == name; });
}

std::optional<std::size_t> findWithin(const std::vector<AccessibleNode>& nodes, std::size_t within,
                                      const std::string& role, const std::string& name) {
  if (within >= nodes.size()) return std::nullopt;
  for (std::size_t at = within + 1; at < nodes.size() && nodes[at].depth > nodes[within].depth; ++at) {
    if (nodes[at].role == role && nodes[at].name == name) return at;
  }
  return std::nullopt;
}

std::vector<std::string> rolesAbove(const std::vector<AccessibleNode>& nodes, std::size_t index) {
  std::vector<std::string> roles;
  if (index >= nodes.size()) return roles;
  int depth = nodes[index].depth;
  for (std::size_t at = index; at-- > 0 && depth > 0;) {
    if (nodes[at].depth < depth) {
      roles.insert(roles.begin(), nodes[at].role);
      depth = nodes[at].depth;
    }
  }
  return roles;
}

std::vector<std::size_t> windowsOf(const std::vector<AccessibleNode>& nodes) {
  std::vector<std::size_t> windows;
  for (std::size_t at = 0; at < nodes.size(); ++at) {
    if (nodes[at].depth == 1) windows.push_back(at);
  }
  return windows;
}

bool pressAccessible(pid_t pid, const std::filesystem::path& folder, std::size_t index, const AccessibleNode& node) {
  return runReader({std::to_string(pid), "--press", std::to_string(index), node.role, node.name},
                   folder / "accessibility-press.txt") == 0;
}

bool setAccessibleText(pid_t pid, const std::filesystem::path& folder, std::size_t index, const AccessibleNode& node,
                       const std::string& text) {
  return runReader({std::to_string(pid), "--set-text", std::to_string(index), node.role, node.name, text},
                   folder / "accessibility-press.txt") == 0;
}

}  // namespace qlm::e2e
