/*
 * Runs the separate tree reader on one process, turns its tab-separated rows into nodes, and
 * offers those nodes as readable text or a search by name. The reader's output goes through a file
 * in the caller's folder, which is parsed only after the reader has ended with status 0. An empty
 * list therefore stands for failure as well as for an application that was not found.
 */
#include "portal/e2e/e2e_accessibility.hpp"

#include "portal/e2e/e2e_process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

namespace qlm::e2e {

std::vector<AccessibleNode> accessibilityTree(pid_t pid, const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / "accessibility-tree.txt";
  std::vector<AccessibleNode> nodes;
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nodes;
  auto reader = Process::spawn({QLM_E2E_ATSPI_TREE, std::to_string(pid)}, environmentWith({}), fd);
  ::close(fd);
  if (!reader || reader->wait(std::chrono::seconds(20)) != 0) return nodes;
  std::istringstream lines(readFile(out));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    AccessibleNode node;
    std::string depth;
    std::string state;
    // An empty name still counts as a field, so "2, label, (empty), enabled" is kept; a row with
    // fewer than four fields is dropped.
    if (!std::getline(fields, depth, '\t') || !std::getline(fields, node.role, '\t') ||
        !std::getline(fields, node.name, '\t') || !std::getline(fields, state, '\t')) {
      continue;
    }
    node.depth = std::stoi(depth);
    node.enabled = state == "enabled";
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

}  // namespace qlm::e2e
