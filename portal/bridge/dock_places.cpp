/*
 * Holds one fixed table of places per flavor and builds a site path only for a target found in
 * that flavor's table. dockPlaces picks the table, and dockPlacePath searches it before joining
 * any text.
 */
#include "portal/bridge/dock_places.hpp"

#include <algorithm>
#include <array>

namespace qlm {
namespace {

// The size must match the rows: one row too many does not compile, but one too few leaves a last
// place with an empty title and target that would still be offered and matched.
constexpr std::array<DockPlace, 16> clientPlaces{{
    {"Home", "home"},
    {"To-Do", "todo"},
    {"Messages", "messages"},
    {"Appointments", "appointments"},
    {"My treatment", "myTreatment"},
    {"Medications", "medications"},
    {"Safety plan", "safety"},
    {"Log & assessments", "screenings"},
    {"Journal", "journal"},
    {"Routines", "myRoutines"},
    {"Skill builders", "workbooks"},
    {"Library", "library"},
    {"Games & tools", "tools"},
    {"My record", "healthRecord"},
    {"Billing", "billing"},
    {"Settings", "settings"},
}};

constexpr std::array<DockPlace, 6> adminPlaces{{
    {"Dashboard", "dashboard"},
    {"Schedule", "schedule"},
    {"Clients", "patients"},
    {"Messaging", "messaging"},
    {"Tasks & sign-off", "tasks"},
    {"Practice inbox", "practiceInbox"},
}};

bool isClient(const AppFlavor& flavor) { return flavor.id == AppFlavor::client().id; }

}  // namespace

std::span<const DockPlace> dockPlaces(const AppFlavor& flavor) {
  if (isClient(flavor)) return clientPlaces;
  return adminPlaces;
}

std::optional<std::string> dockPlacePath(const AppFlavor& flavor, std::string_view target) {
  const auto places = dockPlaces(flavor);
  const bool known =
      std::any_of(places.begin(), places.end(), [&](const DockPlace& place) { return place.target == target; });
  if (!known) return std::nullopt;
  if (isClient(flavor) && target == "home") return flavor.homePath;
  // With a homePath of "/portal", "journal" gives "/portal?tab=journal". The target is joined
  // unescaped, so the tables need targets that are plain query text.
  return flavor.homePath + "?tab=" + std::string(target);
}

}  // namespace qlm
