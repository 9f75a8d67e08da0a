/*
 * Bundles the simulated services into one platform and wires together those that affect each
 * other. Hiding, unhiding or activating the app, and miniaturizing the main window, become away
 * signals, which are posted on the main queue instead of being delivered directly. An observer
 * therefore hears of them only once the queue is run, by run() or signal() for instance.
 */
#pragma once
// Every contract, simulated and deterministic, in one object a test owns.
#include "portal/platform/platform.hpp"
#include "portal/platform/sim/sim_keys.hpp"
#include "portal/platform/sim/sim_main_queue.hpp"
#include "portal/platform/sim/sim_notification_center.hpp"
#include "portal/platform/sim/sim_services.hpp"
#include "portal/platform/sim/sim_settings.hpp"
#include "portal/platform/sim/sim_web.hpp"
#include "portal/platform/sim/sim_window.hpp"

namespace qlm::sim {

class SimPlatform : public Platform {
 public:
  // The app's own hiding and minimizing reach the away observer as the system's would.
  SimPlatform() : queue(simClock), notifications(queue), away(queue) {
    app.announce = [this](AwaySignal what) { away.send(what); };
    windows.miniaturizeChanged = [this](const SimWindow& window, bool miniaturized) {
      // Only the window registered with the away observer counts. Before one is registered the
      // pointer is null, so no window matches and nothing is sent.
      if (away.mainWindow.get() != &window) return;
      away.send(miniaturized ? AwaySignal::mainWindowMiniaturized : AwaySignal::mainWindowDeminiaturized);
    };
  }
  // The callbacks capture this, and the queue, notifications and away signals hold references to
  // sibling members, so a copy would still act on the original object.
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  WebEngine& webEngine() override { return engine; }
  WindowSystem& windowSystem() override { return windows; }
  Application& application() override { return app; }
  DockTile& dockTile() override { return dock; }
  SystemOpener& systemOpener() override { return opener; }
  DefaultsStore& defaults() override { return store; }
  NotificationCenter& notificationCenter() override { return notifications; }
  OwnerAuthentication& ownerAuthentication() override { return authentication; }
  AwaySignalSource& awaySignals() override { return away; }
  MainQueue& mainQueue() override { return queue; }
  Clock& clock() override { return simClock; }
  Trash& trash() override { return files; }
  ErrorLog& errorLog() override { return log; }
  KeychainItems& keychainItems() override { return keychain; }
  HardwareKeyStore& hardwareKeys() override { return keys; }
  PolicyEvaluator& policyEvaluator() override { return evaluator; }
  SettingsWindowSystem& settingsWindows() override { return settingsWindowSystem; }
  LoginItem& loginItem() override { return login; }
  AppBundle& appBundle() override { return bundle; }
  BackgroundQueue& backgroundQueue() override { return background; }

  // Delivers a system signal and runs what it queued.
  void signal(AwaySignal what) {
    away.send(what);
    queue.runUntilIdle();
  }
  // Runs what is due at the present simulated time without moving the clock; work delayed further
  // needs queue.advance.
  void run() { queue.runUntilIdle(); }

  // Members are constructed in declaration order: the clock comes before the queue that refers to
  // it, and the queue before the notifications and away signals that do.
  SimClock simClock;
  SimMainQueue queue;
  SimWebEngine engine;
  SimWindowSystem windows;
  SimApplication app;
  SimDockTile dock;
  SimSystemOpener opener;
  SimDefaults store;
  SimNotificationCenter notifications;
  SimOwnerAuthentication authentication;
  SimAwaySignals away;
  SimTrash files;
  SimErrorLog log;
  SimKeychain keychain;
  SimHardwareKeys keys;
  SimPolicyEvaluator evaluator;
  SimSettingsWindowSystem settingsWindowSystem;
  SimLoginItem login;
  SimAppBundle bundle;
  // Last: its worker stops before anything it may touch goes.
  SimBackgroundQueue background;
};

}  // namespace qlm::sim
