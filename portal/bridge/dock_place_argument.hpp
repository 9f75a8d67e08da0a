#pragma once
// The Dock place a launch asks for on its command line. The desktop file's
// actions start the program with "--dock-place=<target>"; the running
// instance receives that command line and opens the place.
#include "portal/bridge/dock_places.hpp"
#include "portal/core/app_flavor.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::string_view dockPlaceOption = "--dock-place";

// The flavor's place whose target is exactly `target` (case-sensitive), or none.
std::optional<DockPlace> dockPlaceFromTarget(const AppFlavor& flavor, std::string_view target);

// What a command line says about a Dock place.
struct DockPlaceRequest {
  std::optional<DockPlace> place;  // the one place asked for
  bool refused = false;            // a --dock-place argument was there but not acceptable
  bool operator==(const DockPlaceRequest&) const = default;
};

// Reads the arguments after the program name. Every argument that begins
// with "--dock-place" must be "--dock-place=" followed by one of the flavor's
// targets exactly; a second such argument, the value as a separate argument,
// an empty or unknown target all refuse the request (no place). Other
// arguments belong to the toolkit and are left alone.
DockPlaceRequest dockPlaceRequest(const AppFlavor& flavor, std::span<const std::string> arguments);

// The argument that asks for `place`, as the desktop file's actions write it.
std::string dockPlaceArgument(const DockPlace& place);

}  // namespace qlm
