#pragma once
// Everything the app asks of its platform, gathered for the delegate. A
// backend owns these and outlives the delegate.
#include "portal/platform/app_bundle.hpp"
#include "portal/platform/application.hpp"
#include "portal/platform/away_signals.hpp"
#include "portal/platform/background_queue.hpp"
#include "portal/platform/download.hpp"
#include "portal/platform/hardware_keys.hpp"
#include "portal/platform/keychain_items.hpp"
#include "portal/platform/login_item.hpp"
#include "portal/platform/main_queue.hpp"
#include "portal/platform/navigation_delegate.hpp"
#include "portal/platform/notification_center.hpp"
#include "portal/platform/owner_authentication.hpp"
#include "portal/platform/policy_evaluation.hpp"
#include "portal/platform/settings_window.hpp"
#include "portal/platform/trash.hpp"
#include "portal/platform/ui_delegate.hpp"
#include "portal/platform/web_engine.hpp"
#include "portal/platform/web_view.hpp"
#include "portal/platform/window.hpp"

namespace qlm {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual WebEngine& webEngine() = 0;
  virtual WindowSystem& windowSystem() = 0;
  virtual Application& application() = 0;
  virtual DockTile& dockTile() = 0;
  virtual SystemOpener& systemOpener() = 0;
  virtual DefaultsStore& defaults() = 0;
  virtual NotificationCenter& notificationCenter() = 0;
  virtual OwnerAuthentication& ownerAuthentication() = 0;
  virtual AwaySignalSource& awaySignals() = 0;
  virtual MainQueue& mainQueue() = 0;
  virtual Clock& clock() = 0;
  virtual Trash& trash() = 0;
  virtual ErrorLog& errorLog() = 0;
  // The device keys' services, called from the key handlers' work queues and,
  // for the settings window's status and forgetting, from the background queue.
  virtual KeychainItems& keychainItems() = 0;
  virtual HardwareKeyStore& hardwareKeys() = 0;
  virtual PolicyEvaluator& policyEvaluator() = 0;
  // The settings window, the About panel and the login item.
  virtual SettingsWindowSystem& settingsWindows() = 0;
  virtual LoginItem& loginItem() = 0;
  virtual AppBundle& appBundle() = 0;
  virtual BackgroundQueue& backgroundQueue() = 0;
};

}  // namespace qlm
