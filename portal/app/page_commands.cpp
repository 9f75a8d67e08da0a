// Menu actions that ask the page to go somewhere, the Dock menu of places,
// menu validation and the View menu's zoom.
#include "portal/app/app_delegate.hpp"
#include "portal/app/menu_lock.hpp"
#include "portal/bridge/dock_places.hpp"
#include "portal/bridge/page_commands.hpp"

namespace qlm {

// Page commands and Dock places get the whole item, since their target is in representedObject;
// the other actions need nothing beyond the action itself.
void AppDelegate::performMenuAction(const MenuItem& item) {
  if (!item.action) return;
  switch (*item.action) {
    case MenuAction::showAbout: return showAbout();
    case MenuAction::openAppSettings: return openAppSettings();
    case MenuAction::runPageCommand: return runPageCommand(item);
    case MenuAction::printFrontWindow: return printFrontWindow();
    case MenuAction::reload: return reload();
    case MenuAction::goBack: return goBack();
    case MenuAction::goForward: return goForward();
    case MenuAction::zoomActualSize: return zoomActualSize();
    case MenuAction::zoomIn: return zoomIn();
    case MenuAction::zoomOut: return zoomOut();
    case MenuAction::openHelp: return openHelp();
    case MenuAction::openCrisisSupport: return openCrisisSupport();
    case MenuAction::openDockPlace: return openDockPlace(item);
    default: return;  // standard actions are the backend's
  }
}

bool lockAllowsMenuAction(MenuAction action) {
  switch (action) {
    case MenuAction::hide:
    case MenuAction::hideOtherApplications:
    case MenuAction::unhideAllApplications:
    case MenuAction::terminate:
    case MenuAction::performClose:
    case MenuAction::performMiniaturize:
    case MenuAction::performZoom:
    case MenuAction::arrangeInFront:
    case MenuAction::openDockPlace: return true;
    default: return false;
  }
}

bool AppDelegate::validateMenuItem(const MenuItem& item) {
  if (!item.action) return true;
  if (isLocked() && !lockAllowsMenuAction(*item.action)) return false;
  if (item.action != MenuAction::runPageCommand) return true;
  const auto state = mainPageState();
  return pageCommandEnabled(isLocked(), state.path, state.onPractice, values_.appFlavor.homePath);
}

// To be called after a change in what validateMenuItem reads: the lock, or the main page's
// address.
void AppDelegate::menuInputsChanged() { platform_.application().validateMenuItems(); }

// raiseOnPage tests the page again, because it may have moved on since the menu was last
// validated. The command's raw value becomes the event's target.
void AppDelegate::runPageCommand(const MenuItem& item) {
  if (isLocked() || !item.representedObject) return;
  // A forged item naming another flavor's command runs nothing.
  if (auto command = offeredPageCommand(values_.appFlavor, *item.representedObject)) {
    raiseOnPage(std::string(toRawValue(*command)));
  }
}

// The title is for display only; openDockPlace finds the path by the target.
Menu AppDelegate::applicationDockMenu() {
  Menu menu{"", {}};
  for (const auto& place : dockPlaces(values_.appFlavor)) {
    MenuItem item;
    item.title = std::string(place.title);
    item.action = MenuAction::openDockPlace;
    item.representedObject = std::string(place.target);
    menu.items.push_back(std::move(item));
  }
  return menu;
}

// An unknown target stops before the app is activated. For a known one the window comes forward
// even while locked, so that the user can unlock it, and the place waits in pendingDockTarget.
void AppDelegate::openDockPlace(const MenuItem& item) {
  if (!item.representedObject) return;
  const std::string target = *item.representedObject;
  const auto path = dockPlacePath(values_.appFlavor, target);
  if (!path) return;
  platform_.application().activate();
  if (window->isMiniaturized()) window->deminiaturize();
  window->makeKeyAndOrderFront();
  if (isLocked()) {
    pendingDockTarget = target;  // a later choice replaces an earlier one
    return;
  }
  deliverPagePlace(target, *path);
}

// The new zoom is worked out from the page's current one, so repeated steps build on each other.
// The front page may be a child window's, and its zoom is then changed without touching the main
// page's.
void AppDelegate::zoomFrontPage(PageZoomChange change) {
  if (isLocked()) return;
  auto page = frontPage();
  if (!page) return;
  page->setPageZoom(pageZoom(change, page->pageZoom()));
  placePane();  // the console's box is in its page's units
}

void AppDelegate::zoomIn() { zoomFrontPage(PageZoomChange::zoomIn); }
void AppDelegate::zoomOut() { zoomFrontPage(PageZoomChange::zoomOut); }
void AppDelegate::zoomActualSize() { zoomFrontPage(PageZoomChange::actualSize); }

}  // namespace qlm
