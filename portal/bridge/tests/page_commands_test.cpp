/*
 * Pins down which commands and places each flavor offers and how text from a page is matched
 * against them. Raw values go through an exact lookup first, and the flavor then decides whether
 * the command found is on offer. Separate checks cover when a command is enabled, given the lock,
 * the current path and the origin, and how a dock target becomes a path under the flavor's home.
 * Refused input shows up as nullopt or false.
 */
#include "portal/bridge/dock_places.hpp"
#include "portal/bridge/page_commands.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace qlm;

TEST(PageCommand, RawValuesAreThePagesTargetNames) {
  EXPECT_EQ(toRawValue(PageCommand::settings), "settings");
  EXPECT_EQ(toRawValue(PageCommand::newItem), "new");
  EXPECT_EQ(toRawValue(PageCommand::search), "search");
  // Going to text and back for each listed case would expose two cases sharing one raw value, or a
  // case whose text the lookup doesn't know.
  for (auto command : allPageCommands) EXPECT_EQ(pageCommandFromRawValue(toRawValue(command)), command);
  for (auto place : allSettingsPlaces) EXPECT_EQ(settingsPlaceFromRawValue(toRawValue(place)), place);
  struct Row {
    const char* raw;
    const char* why;
  };
  for (auto row : {Row{"newItem", "the case name is not the raw value"}, Row{"New", "case matters"},
                   Row{"SEARCH", "upper case"}, Row{"", "empty"}, Row{"settings ", "trailing space"}}) {
    EXPECT_EQ(pageCommandFromRawValue(row.raw), std::nullopt) << row.why;
  }
  // The raw value's first letter is lowercase, so this differs from a real place by case alone.
  EXPECT_EQ(settingsPlaceFromRawValue("SavedDevices"), std::nullopt);
}

TEST(PageCommand, AdminFlavorOffersAllCommandsAndTheClientOnlySettings) {
  using enum PageCommand;
  using enum SettingsPlace;
  EXPECT_EQ(pageCommands(AppFlavor::admin()), (std::vector{settings, newItem, search}));
  EXPECT_EQ(pageCommands(AppFlavor::client()), (std::vector{settings}));
  EXPECT_EQ(settingsPlaces(AppFlavor::admin()), (std::vector{savedDevices, setUpDeviceKey}));
  EXPECT_EQ(settingsPlaces(AppFlavor::client()), (std::vector{signedInDevices}));
  // This is a copy, so changing its id leaves the shared client flavor as it was for the other
  // tests.
  AppFlavor adminById = AppFlavor::client();
  adminById.id = AppFlavor::admin().id;
  EXPECT_EQ(pageCommands(adminById).size(), 3u) << "the admin flavor is told by its id";
}

TEST(PageCommand, AForgedItemRunsOnlyWhatTheFlavorOffers) {
  struct Row {
    const AppFlavor* flavor;
    const char* raw;
    // nullopt means refused, whether the text is no raw value at all or names a command that this
    // flavor lacks.
    std::optional<PageCommand> command;
    const char* why;
  };
  // The client rows use "new" and "search", which are valid raw values, so their nullopt can come
  // only from the flavor's list and not from failed parsing.
  const Row rows[] = {
      {&AppFlavor::client(), "new", std::nullopt, "the client has no newItem command"},
      {&AppFlavor::client(), "search", std::nullopt, "nor search"},
      {&AppFlavor::client(), "settings", PageCommand::settings, "the client's one command"},
      {&AppFlavor::admin(), "new", PageCommand::newItem, "the console's New"},
      {&AppFlavor::admin(), "newItem", std::nullopt, "not a raw value"},
  };
  for (const auto& row : rows) EXPECT_EQ(offeredPageCommand(*row.flavor, row.raw), row.command) << row.why;
}

TEST(PageCommand, EnabledOnlyOnTheSignedInAppWhileUnlocked) {
  struct Row {
    bool locked;
    // The row owns its text because the view built from it in the loop only borrows; no path and
    // an empty path stay distinct inputs.
    std::optional<std::string> path;
    bool onPractice;
    bool enabled;
    const char* why;
  };
  // The first three rows differ from "/administrator" in what follows "/admin": the end of the
  // text or a slash counts as the app, another letter does not.
  const Row rows[] = {
      {false, "/admin", true, true, "the console's home"},
      {false, "/admin/patients/4", true, true, "a page below /admin/"},
      {false, "/admin/", true, true, "home with a trailing slash"},
      {false, "/signin", true, false, "the sign-in page"},
      {false, "/admin", false, false, "the offline page or another origin"},
      {true, "/admin", true, false, "locked"},
      {false, "/administrator", true, false, "continues /admin with a letter"},
      {false, std::nullopt, true, false, "no current path"},
      {false, "", true, false, "empty path"},
  };
  for (const auto& row : rows) {
    std::optional<std::string_view> path;
    // The view is set only when the row has a path, so the nullopt row reaches the function as
    // nullopt and not as empty text.
    if (row.path) path = *row.path;
    EXPECT_EQ(pageCommandEnabled(row.locked, path, row.onPractice, "/admin"), row.enabled) << row.why;
  }
}

TEST(DockPlaces, EachFlavorHasItsPlacesInOrder) {
  const auto client = dockPlaces(AppFlavor::client());
  // ASSERT rather than EXPECT, since front, back and index 7 below would be undefined on a list
  // that is too short.
  ASSERT_EQ(client.size(), 16u);
  EXPECT_EQ(client.front(), (DockPlace{"Home", "home"}));
  EXPECT_EQ(client[7], (DockPlace{"Log & assessments", "screenings"}));
  EXPECT_EQ(client.back(), (DockPlace{"Settings", "settings"}));
  const auto admin = dockPlaces(AppFlavor::admin());
  ASSERT_EQ(admin.size(), 6u);
  EXPECT_EQ(admin.front(), (DockPlace{"Dashboard", "dashboard"}));
  EXPECT_EQ(admin[2], (DockPlace{"Clients", "patients"}));
  EXPECT_EQ(admin.back(), (DockPlace{"Practice inbox", "practiceInbox"}));
  AppFlavor neither = AppFlavor::client();
  // All other fields remain the client's, so getting six places shows that the id alone decides,
  // and that an unknown id falls to the console's list.
  neither.id = "kiosk";
  EXPECT_EQ(dockPlaces(neither).size(), 6u) << "only the client id gets the portal's places";
}

TEST(DockPlaces, PathIsTheHomeWithTheTabOfTheTarget) {
  struct Row {
    const AppFlavor* flavor;
    const char* target;
    std::optional<std::string> path;
    const char* why;
  };
  // Targets have to equal a place of the given flavor before they enter the query, which is why
  // "journal&x=1" yields nullopt instead of a path with a second parameter.
  const Row rows[] = {
      {&AppFlavor::client(), "home", "/portal", "the client's home is the home path itself"},
      {&AppFlavor::client(), "journal", "/portal?tab=journal", "a client place"},
      {&AppFlavor::client(), "settings", "/portal?tab=settings", "the last client place"},
      {&AppFlavor::admin(), "tasks", "/admin?tab=tasks", "a console place"},
      {&AppFlavor::admin(), "dashboard", "/admin?tab=dashboard", "the console has no home special case"},
      {&AppFlavor::admin(), "home", std::nullopt, "the console has no home place"},
      {&AppFlavor::client(), "tasks", std::nullopt, "a console place in the client"},
      {&AppFlavor::client(), "Journal", std::nullopt, "case matters"},
      {&AppFlavor::client(), "journal&x=1", std::nullopt, "not a place"},
      {&AppFlavor::client(), "", std::nullopt, "empty"},
  };
  for (const auto& row : rows) EXPECT_EQ(dockPlacePath(*row.flavor, row.target), row.path) << row.why;
}
