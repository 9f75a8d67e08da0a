// The menu bar as data: six menus in a fixed order; the backend draws them.
#include "portal/app/app_delegate.hpp"
#include "portal/bridge/page_commands.hpp"

namespace qlm {

namespace {

// An empty key leaves keyEquivalent unset, so the item has no shortcut and the option flag is
// dropped with it. Without an action, performMenuAction returns at once.
MenuItem item(std::string title, std::optional<MenuAction> action, std::string key = "", bool option = false) {
  MenuItem made;
  made.title = std::move(title);
  made.action = action;
  if (!key.empty()) made.keyEquivalent = KeyEquivalent{std::move(key), option};
  return made;
}

// Hide and Hide Others share the key "h"; only the option flag in the second tells them apart.
Menu applicationMenu(const std::string& name) {
  MenuItem services = item("Services", std::nullopt);
  services.submenuRole = MenuRole::services;
  return {"",
          {item("About " + name, MenuAction::showAbout), MenuItem::separatorItem(),
           item("Settings…", MenuAction::openAppSettings, ","), MenuItem::separatorItem(), services,
           MenuItem::separatorItem(), item("Hide " + name, MenuAction::hide, "h"),
           item("Hide Others", MenuAction::hideOtherApplications, "h", true),
           item("Show All", MenuAction::unhideAllApplications), MenuItem::separatorItem(),
           item("Quit " + name, MenuAction::terminate, "q")}};
}

// Page items keep the order of pageCommands. The settings command is skipped, and whatever is not
// newItem gets the "Search…" title and the key "k", so a further PageCommand value needs its own
// case here.
Menu fileMenu(const AppFlavor& flavor) {
  Menu menu{"File", {}};
  for (PageCommand command : pageCommands(flavor)) {
    if (command == PageCommand::settings) continue;
    const bool isNew = command == PageCommand::newItem;
    MenuItem entry = item(isNew ? "New…" : "Search…", MenuAction::runPageCommand, isNew ? "n" : "k");
    // runPageCommand reads this raw value back to learn which command was chosen; an item without
    // it does nothing.
    entry.representedObject = std::string(toRawValue(command));
    menu.items.push_back(entry);
  }
  // The separator is added only after page items, so a flavor that offers none starts its menu
  // with Close Window.
  if (!menu.items.empty()) menu.items.push_back(MenuItem::separatorItem());
  menu.items.push_back(item("Close Window", MenuAction::performClose, "w"));
  menu.items.push_back(item("Print…", MenuAction::printFrontWindow, "p"));
  return menu;
}

// The keys for Undo and Redo differ only in case, "z" and "Z", so the case must survive up to the
// backend.
Menu editMenu() {
  return {"Edit",
          {item("Undo", MenuAction::undo, "z"), item("Redo", MenuAction::redo, "Z"), MenuItem::separatorItem(),
           item("Cut", MenuAction::cut, "x"), item("Copy", MenuAction::copy, "c"),
           item("Paste", MenuAction::paste, "v"), item("Select All", MenuAction::selectAll, "a")}};
}

Menu viewMenu() {
  return {"View",
          {item("Reload", MenuAction::reload, "r"), MenuItem::separatorItem(), item("Back", MenuAction::goBack, "["),
           item("Forward", MenuAction::goForward, "]"), MenuItem::separatorItem(),
           item("Actual Size", MenuAction::zoomActualSize, "0"), item("Zoom In", MenuAction::zoomIn, "+"),
           item("Zoom Out", MenuAction::zoomOut, "-")}};
}

Menu windowMenu() {
  return {"Window",
          {item("Minimize", MenuAction::performMiniaturize, "m"), item("Zoom", MenuAction::performZoom),
           MenuItem::separatorItem(), item("Bring All to Front", MenuAction::arrangeInFront)},
          MenuRole::windows};
}

// A flavor without a helpPath gets no Help item, and the menu then holds Crisis Support alone.
Menu helpMenu(const AppFlavor& flavor) {
  Menu menu{"Help", {}, MenuRole::help};
  if (flavor.helpPath) menu.items.push_back(item(flavor.name + " Help", MenuAction::openHelp, "?"));
  menu.items.push_back(item("Crisis Support", MenuAction::openCrisisSupport));
  return menu;
}

}  // namespace

// The menus are built anew from the flavor at each call and keep no state; whether a page command
// is enabled is answered separately by validateMenuItem.
std::vector<Menu> AppDelegate::mainMenu() const {
  const auto& flavor = values_.appFlavor;
  return {applicationMenu(flavor.name), fileMenu(flavor), editMenu(), viewMenu(), windowMenu(), helpMenu(flavor)};
}

}  // namespace qlm
