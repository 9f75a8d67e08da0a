/*
 * Checks the Dock option in two ways: hand-written command lines with the exact request each
 * should give, and a round trip of the places in both flavors' tables through dockPlaceArgument
 * and back. Whole requests are compared, so a refusal that still carried a place would fail too.
 */
#include "portal/bridge/dock_place_argument.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qlm;

namespace {

DockPlaceRequest placeFor(std::optional<DockPlace> place) { return {place, false}; }
// A refusal and a launch that asks for nothing both lack a place; only the flag separates a bad
// option from an absent one.
const DockPlaceRequest refused{std::nullopt, true};
const DockPlaceRequest nothingAsked{std::nullopt, false};

}  // namespace

TEST(DockPlaceRequest, ReadsOnePlaceOfTheFlavorExactly) {
  // The titles matter as well as the targets, since comparing two DockPlace values covers both
  // members.
  const DockPlace journal{"Journal", "journal"};
  const DockPlace tasks{"Tasks & sign-off", "tasks"};
  struct Row {
    const AppFlavor* flavor;
    std::vector<std::string> arguments;
    DockPlaceRequest expected;
    const char* why;
  };
  // The last row gives its length because a plain literal would end at the NUL and read as a valid
  // request: 13 characters for "--dock-place=", 7 for "journal", then the NUL and the x make 22.
  const Row rows[] = {
      {&AppFlavor::client(), {}, nothingAsked, "a plain launch"},
      {&AppFlavor::client(), {"--gapplication-service"}, nothingAsked, "the toolkit's own arguments pass"},
      {&AppFlavor::client(), {"--dock-place=journal"}, placeFor(journal), "a client place"},
      {&AppFlavor::client(), {"-x", "--dock-place=journal", "extra"}, placeFor(journal), "among other arguments"},
      {&AppFlavor::admin(), {"--dock-place=tasks"}, placeFor(tasks), "a console place"},
      {&AppFlavor::client(), {"--dock-place=home"}, placeFor(DockPlace{"Home", "home"}), "the client's home"},
      {&AppFlavor::admin(), {"--dock-place=home"}, refused, "the console has no home place"},
      {&AppFlavor::client(), {"--dock-place=tasks"}, refused, "the other flavor's place"},
      {&AppFlavor::client(), {"--dock-place=Journal"}, refused, "case matters"},
      {&AppFlavor::client(), {"--dock-place=journal "}, refused, "trailing space"},
      {&AppFlavor::client(), {"--dock-place= journal"}, refused, "leading space"},
      {&AppFlavor::client(), {"--dock-place="}, refused, "empty target"},
      {&AppFlavor::client(), {"--dock-place", "journal"}, refused, "value as a separate argument"},
      {&AppFlavor::client(), {"--dock-places=journal"}, refused, "a longer option name"},
      {&AppFlavor::client(), {"--dock-place=journal=x"}, refused, "a second equals sign"},
      {&AppFlavor::client(), {"--dock-place=/portal?tab=journal"}, refused, "a path, not a target"},
      {&AppFlavor::client(), {"--dock-place=journal", "--dock-place=journal"}, refused, "asked twice, even alike"},
      {&AppFlavor::client(), {"--dock-place=journal", "--dock-place=billing"}, refused, "two places"},
      {&AppFlavor::client(), {"--dock-place=journal", "--dock-place=x"}, refused, "a bad second one spoils the first"},
      {&AppFlavor::client(), {"--DOCK-PLACE=journal"}, nothingAsked, "not our option (options are case-sensitive)"},
      {&AppFlavor::client(), {std::string("--dock-place=journal\0x", 22)}, refused, "an embedded NUL"},
  };
  for (const auto& row : rows) EXPECT_EQ(dockPlaceRequest(*row.flavor, row.arguments), row.expected) << row.why;
}

TEST(DockPlaceRequest, EveryPlaceOfBothFlavorsRoundTripsThroughItsArgument) {
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    // Walks the real tables, so a place added there is covered without a change here.
    for (const DockPlace& place : dockPlaces(*flavor)) {
      const std::vector<std::string> arguments{dockPlaceArgument(place)};
      EXPECT_EQ(dockPlaceRequest(*flavor, arguments), placeFor(place)) << place.target;
      // An accepted place must also have a path, or the launch would name a place that cannot be
      // opened.
      EXPECT_TRUE(dockPlacePath(*flavor, place.target).has_value()) << place.target;
    }
  }
  // Pins the spelling itself: writer and reader share dockPlaceOption, so a changed option name
  // would still pass the loop above while no longer matching the text that the desktop file's
  // actions use.
  EXPECT_EQ(dockPlaceArgument(DockPlace{"My treatment", "myTreatment"}), "--dock-place=myTreatment");
}
