// The lock cover over the main window and every child window, and unlocking:
// the cover is up before anything else happens, and only an explicit success
// takes it down.
#include "portal/app/app_delegate.hpp"
#include "portal/bridge/dock_places.hpp"
#include "portal/lock/lock_cover.hpp"

namespace qlm {

namespace {
LockCoverLook lockCoverLook() {
  return {lockCoverBackground,    lockCoverTextColour,      std::string(lockCoverTitle),
          lockCoverTitleFontSize, lockCoverTitleFontWeight, std::string(lockCoverButtonTitle)};
}
}  // namespace

// The events hold the delegate weakly and test the lock again when they fire, so a late key press
// or click after an unlock asks nothing. Each attempt gets a new context.
std::shared_ptr<LockOverlayView> AppDelegate::lockOverlay(Window& covering) {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  auto askIfLocked = [weak] {
    auto self = weak.lock();
    if (self && self->isLocked()) self->askToUnlock(self->platform_.ownerAuthentication().makeContext());
  };
  LockCoverEvents events;
  events.keyDown = [askIfLocked](std::uint16_t keyCode) {
    if (lockCoverKeyAsksToUnlock(keyCode)) askIfLocked();
  };
  events.unlockPressed = [weak] {
    if (auto self = weak.lock()) self->unlockPressed();
  };
  return covering.addLockCover(lockCoverLook(), std::move(events));
}

void AppDelegate::presentLockIfNeeded(bool askNow) {
  auto context = platform_.ownerAuthentication().makeContext();
  // Without owner authentication there would be no way back: no cover at all.
  if (!context->canEvaluateOwnerPolicy()) return;
  if (unlocked) return;
  if (!lockView && window) {
    orderOutSettingsWindow();
    if (auto dialog = pageDialog; dialog && dialog->isShowing()) dialog->end(sheetCancelReturn);
    if (auto panel = openPanel.lock()) panel->end(sheetCancelReturn);
    if (auto panel = savePanel.lock()) panel->end(sheetCancelReturn);
    if (window->hasAttachedSheet()) window->endAttachedSheet(sheetCancelReturn);
    for (const auto& child : childWindows) {
      if (child.window->hasAttachedSheet()) child.window->endAttachedSheet(sheetCancelReturn);
    }
    lockView = lockOverlay(*window);
    lockView->makeFirstResponder();
    webView->setHidden(true);
    setPaneLocked(true);
    for (auto& child : childWindows) {
      if (child.cover) continue;
      child.cover = lockOverlay(*child.window);
      child.cover->makeFirstResponder();
      child.page->setHidden(true);
    }
    retitleChildWindows();
    updateCaptureHold();
    menuInputsChanged();
  }
  if (askNow) askToUnlock(std::move(context));
}

void AppDelegate::unlockPressed() {
  if (isLocked()) askToUnlock(platform_.ownerAuthentication().makeContext());
}

void AppDelegate::askToUnlock(std::unique_ptr<AuthenticationContext> context) {
  // One question at a time: a context that arrives while another is being answered is dropped, and
  // so is one that comes without a cover to take down.
  if (!lockView || unlockAsking || !context) return;
  unlockAsking = true;
  // Kept in a member so that the context lives until finishUnlock releases it.
  unlockContext_ = std::move(context);
  // The reply may come on any thread: nothing is touched before the main queue.
  MainQueue& queue = platform_.mainQueue();
  unlockContext_->evaluateOwnerPolicy(values_.appFlavor.lockReason,
                                      Once<bool>(
                                          [weak = weak_from_this(), &queue](bool success) {
                                            queue.post([weak, success] {
                                              if (auto self = weak.lock()) self->finishUnlock(success);
                                            });
                                          },
                                          false));
}

void AppDelegate::finishUnlock(bool success) {
  unlockAsking = false;
  unlockContext_.reset();
  if (!success) return;  // the cover stays; the user can ask again
  unlocked = true;
  if (!lockView) return;
  webView->setHidden(false);
  lockView->remove();
  lockView.reset();
  setPaneLocked(false);
  window->makeFirstResponder(*webView);
  for (auto& child : childWindows) {
    if (!child.cover) continue;
    child.page->setHidden(false);
    child.cover->remove();
    child.cover.reset();
    child.window->makeFirstResponder(*child.page);
  }
  retitleChildWindows();
  updateCaptureHold();
  menuInputsChanged();
  deliverPendingPlaces();
}

void AppDelegate::deliverPendingPlaces() {
  // Reminder first, the Dock's place second, the alert's place last.
  if (auto path = std::exchange(pendingReminderPath, std::nullopt)) deliverReminderOpen(*path);
  // Each place is emptied as it is taken, so it is delivered once. A Dock target that has no path
  // in this flavor is dropped.
  if (auto target = std::exchange(pendingDockTarget, std::nullopt)) {
    if (auto path = dockPlacePath(values_.appFlavor, *target)) deliverPagePlace(*target, *path);
  }
  if (auto place = std::exchange(pendingAlertPlace, std::nullopt)) deliverPagePlace(place->target, place->path);
}

}  // namespace qlm
