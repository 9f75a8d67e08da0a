// The About panel, opening at login and forgetting this computer's sign-in.
#include "portal/app/app_delegate.hpp"
#include "portal/grant/device_grant_storage.hpp"
#include "portal/staffkey/staff_credential_record.hpp"
#include "portal/staffkey/staff_device_keychain.hpp"

namespace qlm {

// The page's place that ends this computer's stay-signed-in grant.
inline constexpr std::string_view forgetDevicePlace = "forgetDevice";
// The status is read again this long after forgetting.
inline constexpr double forgetStatusRefreshDelay = 1.0;  // seconds

void AppDelegate::showAbout() {
  if (isLocked()) return;
  platform_.settingsWindows().showAboutPanel(
      aboutPanelOptions(values_.appFlavor, values_.siteURL, platform_.appBundle().infoDictionary()));
  platform_.application().activate();
}

void AppDelegate::setOpenAtLogin(bool wanted) {
  LoginItem& item = platform_.loginItem();
  const auto readState = [&item] { return loginItemState(static_cast<std::int64_t>(item.status())); };
  const LoginItemState state = readState();
  if (wanted != loginItemChecked(state) || state == LoginItemState::needsApproval) {
    // A refused change shows up below, as the switch falling back.
    switch (loginItemStep(state)) {
      case LoginItemStep::openSystemSettings: item.openSystemSettingsLoginItems(); break;
      case LoginItemStep::registerItem: item.registerItem(); break;
      case LoginItemStep::unregister: item.unregister(); break;
    }
  }
  if (settingsModel) settingsModel->openAtLogin = loginItemChecked(readState());
}

namespace {

// The admin key's items, found by the credential record; the record itself goes in every case.
void staffDeviceKeyForget(KeychainItems& keychain) {
  using namespace StaffDeviceKeychain;
  const auto record = readStaffDeviceCredentialRecord(read(keychain, credentialService, credentialAccount));
  // An unreadable record leaves the key's items for the next forget or the uninstaller.
  if (record) {
    remove(keychain, enclaveService, record->keyAlias);
    remove(keychain, biometryService, record->keyAlias);
  }
  remove(keychain, credentialService, credentialAccount);
}

}  // namespace

void AppDelegate::forgetThisMac() {
  if (isLocked()) return;
  KeychainItems& keychain = platform_.keychainItems();
  if (values_.appFlavor.deviceGrant) {
    // The page ends the grant itself when it can, and clears it here through its channel.
    if (!raiseOnPage(std::string(forgetDevicePlace))) {
      platform_.backgroundQueue().async([&keychain] { deviceGrantForgetLocally(keychain); });
    }
  } else {
    platform_.backgroundQueue().async([&keychain] { staffDeviceKeyForget(keychain); });
  }
  platform_.mainQueue().postAfter(forgetStatusRefreshDelay,
                                  weakly([](AppDelegate& self) { self.refreshSettingsStatus(); }));
}

}  // namespace qlm
