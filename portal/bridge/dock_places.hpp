#pragma once
// The Dock icon's menu of places and the site path of each.
#include "portal/core/app_flavor.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qlm {

struct DockPlace {
  std::string_view title;
  std::string_view target;
  bool operator==(const DockPlace&) const = default;
};

// The client flavor (by id) gets the portal's places, every other flavor the console's.
std::span<const DockPlace> dockPlaces(const AppFlavor& flavor);

// homePath + "?tab=" + target, the client's "home" being the home path itself;
// nothing for a target that is not one of the flavor's places.
std::optional<std::string> dockPlacePath(const AppFlavor& flavor, std::string_view target);

}  // namespace qlm
