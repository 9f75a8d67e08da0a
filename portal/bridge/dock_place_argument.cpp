/*
 * Scans a launch's arguments for the Dock option and matches its value against the flavor's own
 * places, so the result is a table entry and not text from the command line. dockPlaceArgument
 * writes the form that dockPlaceRequest reads, both built on dockPlaceOption.
 */
#include "portal/bridge/dock_place_argument.hpp"

#include <algorithm>

namespace qlm {

std::optional<DockPlace> dockPlaceFromTarget(const AppFlavor& flavor, std::string_view target) {
  const auto places = dockPlaces(flavor);
  const auto found =
      std::find_if(places.begin(), places.end(), [&](const DockPlace& place) { return place.target == target; });
  if (found == places.end()) return std::nullopt;
  return *found;
}

DockPlaceRequest dockPlaceRequest(const AppFlavor& flavor, std::span<const std::string> arguments) {
  const DockPlaceRequest refused{std::nullopt, true};
  DockPlaceRequest request;
  bool seen = false;
  for (const std::string& argument : arguments) {
    std::string_view text = argument;
    // Only a prefix test: "--dock-places=journal" gets past it and is then refused for the missing
    // '=', not ignored.
    if (!text.starts_with(dockPlaceOption)) continue;
    // Asking twice is not a choice between two places.
    if (seen) return refused;
    seen = true;
    text.remove_prefix(dockPlaceOption.size());
    if (!text.starts_with('=')) return refused;
    text.remove_prefix(1);
    request.place = dockPlaceFromTarget(flavor, text);
    if (!request.place) return refused;
  }
  return request;
}

std::string dockPlaceArgument(const DockPlace& place) {
  return std::string(dockPlaceOption) + "=" + std::string(place.target);
}

}  // namespace qlm
