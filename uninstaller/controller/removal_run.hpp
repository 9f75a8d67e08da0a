#pragma once
// The background part of a removal run: quit, move, unregister, take dock
// tiles, then the data and keychain items of apps whose every copy went.
#include <string>
#include <vector>

#include "uninstaller/policy/uninstall_policy.hpp"
#include "uninstaller/system/removal_actions.hpp"

namespace qlm {

struct RemovalRequest {
  std::vector<UninstallPolicy::Copy> chosen;
  std::vector<PracticeMacApp> dataApps;
  std::vector<UninstallPolicy::Copy> found;
  bool removeKey = false;
};

// The report lines, in order. Never stops on a failed step.
std::vector<std::string> runRemoval(RemovalActions& actions, const RemovalRequest& request, const std::string& home);

}  // namespace qlm
