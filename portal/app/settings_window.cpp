// The settings window: opening it, making its model with the callbacks that
// apply each change at once, and reading what it shows about this computer.
#include "portal/app/app_delegate.hpp"
#include "portal/bridge/page_commands.hpp"
#include "portal/grant/device_grant_answers.hpp"
#include "portal/settings/settings_facts.hpp"
#include "portal/staffkey/staff_device_keychain.hpp"

#include <algorithm>

namespace qlm {

// The model and the window are each made only when there is none yet; a later call refreshes the
// status and brings the same window forward. The order matters: refreshSettingsStatus writes into
// the model, and the window takes its first height from the model's tab, so the model has to exist
// before both.
void AppDelegate::openAppSettings() {
  if (isLocked()) return;
  if (!settingsModel) settingsModel = makeSettingsModel();
  refreshSettingsStatus();
  if (!settingsWindow) {
    const auto info = platform_.appBundle().infoDictionary();
    SettingsWindowShape shape;
    shape.title = settingsWindowTitle(values_.appFlavor);
    // This height is for the tab the model holds at opening. Later tab changes reach the window
    // through fitSettingsWindow.
    shape.contentSize = {settingsWindowWidth, settingsTabContentHeight(settingsModel->tab, settingsModel->isClientApp)};
    shape.copyright = aboutPanelOptions(values_.appFlavor, values_.siteURL, info).copyright;
    settingsWindow = platform_.settingsWindows().makeSettingsWindow(
        shape, settingsModel, weakly([](AppDelegate& self) { self.settingsWindowBecameKey(); }));
    settingsWindow->center();
  }
  platform_.application().activate();
  settingsWindow->makeKeyAndOrderFront();
}

// The callbacks are the model's only way back into the delegate here. They are all set before the
// model is returned, so no view can be given a model that lacks one.
std::shared_ptr<AppSettingsModel> AppDelegate::makeSettingsModel() {
  const auto& flavor = values_.appFlavor;
  auto model = std::make_shared<AppSettingsModel>(
      appSettings, settingsModelFacts(flavor, values_.siteURL, platform_.appBundle().infoDictionary()));
  // Each callback holds the delegate weakly: the model may outlive it in a view.
  model->saved = weakly([](AppDelegate& self, const AppSettings& record) {
    // A record equal to the current one is dropped, so a save without a change writes nothing to
    // the defaults. It also stops a round trip: applySettings puts its record into the model, and
    // that record would change nothing if it came back here.
    if (record != self.appSettings) self.applySettings(record);
  });
  model->setOpenAtLogin = weakly([](AppDelegate& self, bool wanted) { self.setOpenAtLogin(wanted); });
  model->openPageSettings =
      weakly([](AppDelegate& self) { self.openSettingsPlace(std::string(toRawValue(PageCommand::settings))); });
  model->openPagePlace = weakly([](AppDelegate& self, SettingsPlace place) {
    // A place that this flavor does not offer is ignored, and the settings window then stays open.
    const auto offered = settingsPlaces(self.values_.appFlavor);
    if (std::find(offered.begin(), offered.end(), place) == offered.end()) return;
    self.openSettingsPlace(std::string(toRawValue(place)));
  });
  model->tabChanged = weakly([](AppDelegate& self, SettingsTab tab) {
    // On the next turn, as the view has only just asked for the tab.
    self.platform_.mainQueue().post(self.weakly([tab](AppDelegate& later) { later.fitSettingsWindow(tab); }));
  });
  model->alertSwitchedOn = weakly([](AppDelegate& self) {
    if (self.values_.appFlavor.adminAlerts) self.askAdminAlertPermissionIfDue();
  });
  // Unlike alertSwitchedOn, which asks only if the question is due, this asks each time as long as
  // the flavor has alerts and the app is unlocked.
  model->askNotificationPermission = weakly([](AppDelegate& self) {
    if (!self.values_.appFlavor.adminAlerts || self.isLocked()) return;
    // Set before the question goes out, so it already counts as asked while the answer is still
    // pending.
    self.adminAlertAsked = true;
    self.askAdminAlertPermission();
  });
  model->forgetSignIn = weakly([](AppDelegate& self) { self.forgetThisMac(); });
  // The desktop's own settings; where it has none the center says so in its log line.
  model->openNotificationSettings =
      weakly([](AppDelegate& self) { self.platform_.notificationCenter().openNotificationSettings(); });
  return model;
}

// Tries the running page first. When the page takes the target, closing the settings window is all
// that remains to be done.
void AppDelegate::openSettingsPlace(const std::string& target) {
  if (raiseOnPage(target)) {
    if (settingsWindow) settingsWindow->close();
    return;
  }
  // raiseOnPage also returns false under the lock. This test keeps that case apart from a page
  // that cannot take the target: while locked, no window is closed or brought forward.
  if (isLocked()) return;
  // The page cannot take it now: the user still ends up at the main window.
  if (settingsWindow) settingsWindow->close();
  if (window) window->makeKeyAndOrderFront();
}

// Runs a turn after the tab change, so the window and the model are tested again.
// frameForContentSize turns the content size into a whole frame, and only its height is used,
// together with the frame the window has now.
void AppDelegate::fitSettingsWindow(SettingsTab tab) {
  if (!settingsWindow || !settingsModel) return;
  const Size content{settingsWindowWidth, settingsTabContentHeight(tab, settingsModel->isClientApp)};
  const SettingsFrame fitting = settingsWindow->frameForContentSize(content);
  settingsWindow->setFrame(settingsWindowFrame(settingsWindow->frame(), fitting.height), true);
}

void AppDelegate::settingsWindowBecameKey() {
  // Another process may have changed the stored settings meanwhile: take
  // them, so that the next change does not write stale values back.
  const AppSettings stored = readAppSettings(platform_.defaults().dictionaryRepresentation());
  // Equal records skip applySettings, so merely returning to the window causes no write.
  if (stored != appSettings) applySettings(stored);
}

void AppDelegate::refreshSettingsStatus() {
  if (hooks_.refreshSettingsStatus) hooks_.refreshSettingsStatus();
  if (!settingsModel) return;
  const auto& flavor = values_.appFlavor;
  settingsModel->openAtLogin =
      loginItemChecked(loginItemState(static_cast<std::int64_t>(platform_.loginItem().status())));

  const bool client = settingsModel->isClientApp;
  KeychainItems& keychain = platform_.keychainItems();
  MainQueue& queue = platform_.mainQueue();
  HardwareKeyStore& hardware = platform_.hardwareKeys();
  auto answer = weakly([](AppDelegate& self, bool setUp, std::string hardwareNote) {
    if (!self.settingsModel) return;
    self.settingsModel->signInSetUp = setUp;
    self.settingsModel->keyHardwareNote = std::move(hardwareNote);
  });
  platform_.backgroundQueue().async([client, &keychain, &hardware, &queue, answer = std::move(answer)]() mutable {
    const auto item =
        client ? StaffDeviceKeychain::read(keychain, DeviceGrantKeychain::service, DeviceGrantKeychain::infoAccount)
               : StaffDeviceKeychain::read(keychain, StaffDeviceKeychain::credentialService,
                                           StaffDeviceKeychain::credentialAccount);
    const bool setUp = settingsSignInSetUp(client, item);
    std::string note = keyHardwareNote(hardware.reach() == HardwareKeyReach::denied);
    queue.post(
        [answer = std::move(answer), setUp, note = std::move(note)]() mutable { answer(setUp, std::move(note)); });
  });

  if (flavor.adminAlerts) {
    currentAdminAlertPermission([weak = weak_from_this()](AdminAlertPermission permission) {
      auto self = weak.lock();
      if (self && self->settingsModel) self->settingsModel->alertPermission = permission;
    });
  }
  if (flavor.reminders) {
    platform_.notificationCenter().getAuthorization(Once<NotificationAuthorization>(
        [weak = weak_from_this(), &queue](NotificationAuthorization status) {
          queue.post([weak, status] {
            auto self = weak.lock();
            if (self && self->settingsModel) {
              self->settingsModel->notificationStatus =
                  std::string(notificationStatusWords(static_cast<std::int64_t>(status)));
            }
          });
        },
        NotificationAuthorization::notDetermined));
  }
}

}  // namespace qlm
