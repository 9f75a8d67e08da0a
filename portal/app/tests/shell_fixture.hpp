#pragma once
// The delegate launched on the simulated platform, with short ways to
// stand the main page somewhere, post from a frame, lock and unlock.
#include "portal/app/app_delegate.hpp"
#include "portal/platform/sim/sim_platform.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qlm::testing {

inline constexpr const char* siteAddress = "https://portal.quellmoor.localhost:8443";
inline constexpr const char* offlinePath = "/opt/quellmoor/resources/offline.html";

struct LaunchOptions {
  const AppFlavor* flavor = &AppFlavor::client();
  PlistStore stored;
  std::optional<std::string> pendingReminderPath;
  std::optional<AdminAlertPlace> pendingAlertPlace;
  // False: a build without the offline page resource.
  bool offlineResource = true;
  bool launch = true;
  // False: no feature has filled any hook yet.
  bool hooks = true;
};

inline Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

inline Url site(const std::string& path) { return url(siteAddress + path); }

inline SecurityOrigin practiceOrigin() { return {"https", "portal.quellmoor.localhost", 8443}; }
inline SecurityOrigin otherOrigin() { return {"https", "other.example", 0}; }

inline FrameInfo frame(bool mainFrame, SecurityOrigin origin = practiceOrigin()) {
  return {mainFrame, std::move(origin)};
}

class Shell {
 public:
  explicit Shell(LaunchOptions options = {}) {
    sim.store.store = options.stored;
    auto made = makeAppValues(siteAddress, *options.flavor,
                              options.offlineResource ? std::optional<std::string>(offlinePath) : std::nullopt);
    values = std::get<AppValues>(made);
    app = AppDelegate::create(sim, values, options.hooks ? recordingHooks() : AppHooks{});
    // A notification click that started the app.
    if (options.pendingReminderPath) app->setPendingReminderPathForTesting(*options.pendingReminderPath);
    if (options.pendingAlertPlace) app->setPendingAlertPlaceForTesting(*options.pendingAlertPlace);
    if (options.launch) launch();
  }

  // Every hook notes its step, in order, and lets the test look around first.
  AppHooks recordingHooks() {
    auto note = [this](std::string step) {
      if (onStep) onStep(step);
      steps.push_back(std::move(step));
    };
    AppHooks hooks;
    hooks.deliverReminderOpen = [this, note](const std::string& path) {
      reminderOpens.push_back(path);
      scriptsBeforeReminder.push_back(main().scripts.size());
      note("reminder");
    };
    hooks.updateCaptureHold = [this, note] {
      ++captureHoldUpdates;
      note("captureHold");
    };
    hooks.hidePaneForLoad = [note] { note("hidePane"); };
    hooks.closePaneAfterLoad = [note] { note("closePane"); };
    hooks.orderOutSettingsWindow = [note] { note("settingsWindow"); };
    hooks.setPaneLocked = [note](bool locked) { note(locked ? "paneLocked" : "paneUnlocked"); };
    hooks.placePane = [note] { note("placePane"); };
    hooks.refreshSettingsStatus = [this] { ++settingsRefreshes; };
    return hooks;
  }

  void launch() {
    app->applicationWillFinishLaunching();
    app->applicationDidFinishLaunching();
  }

  sim::SimWebView& main() { return static_cast<sim::SimWebView&>(*app->mainWebView()); }
  std::shared_ptr<sim::SimWebView> mainPtr() { return std::static_pointer_cast<sim::SimWebView>(app->mainWebView()); }
  sim::SimWindow& mainWindow() { return static_cast<sim::SimWindow&>(*app->mainWindow()); }

  // The main page finished loading `path` of the site.
  void showMain(const std::string& path) { main().finishLoad(site(path), "Portal"); }

  // A practice page opens a window that the app keeps (an empty one).
  std::shared_ptr<sim::SimWebView> openChild() {
    NavigationAction action;
    action.sourceFrame = frame(true);
    auto page = main().requestNewWindow(action);
    EXPECT_TRUE(page);
    return std::static_pointer_cast<sim::SimWebView>(page);
  }
  // The window the app made for a child page.
  sim::SimWindow& windowOf(const std::shared_ptr<sim::SimWebView>& page) {
    for (const auto& window : sim.windows.windows) {
      if (window->page == page && window.get() != &mainWindow()) return *window;
    }
    ADD_FAILURE() << "not a child window";
    return mainWindow();
  }

  // An absence as long as the lock time: the app hidden, then shown again
  // while another app is still in front, so the cover is up and no prompt
  // is (the app asks when it next becomes active).
  void returnAfterAbsence() {
    sim.app.active = false;
    sim.app.hide();
    sim.run();
    sim.queue.advance(app->currentSettings().lockAfterSeconds());
    sim.app.unhide();
    sim.run();
  }
  void lock() {
    returnAfterAbsence();
    ASSERT_TRUE(app->isLocked());
  }
  // The owner answers the open prompt, from the service's own thread.
  void answerPrompt(bool success) {
    ASSERT_TRUE(sim.authentication.replyFromAnotherThread(success));
    sim.run();
  }
  // The user on the main window's cover; a missing cover fails the test, not the suite.
  void pressUnlock() {
    auto cover = mainWindow().cover();
    ASSERT_TRUE(cover) << "no cover on the main window";
    cover->pressUnlock();
  }
  void pressKey(std::uint16_t keyCode) {
    auto cover = mainWindow().cover();
    ASSERT_TRUE(cover) << "no cover on the main window";
    cover->pressKey(keyCode);
  }
  void unlock() {
    pressUnlock();
    answerPrompt(true);
    ASSERT_FALSE(app->isLocked());
  }

  sim::SimPlatform sim;
  AppValues values{*Url::parse(siteAddress), MediaCaptureOrigin("https", "x", 0), AppFlavor::client(),
                   *Url::parse(siteAddress), std::nullopt};
  std::shared_ptr<AppDelegate> app;
  std::vector<std::string> reminderOpens;
  // How many page scripts had run when each reminder was delivered.
  std::vector<std::size_t> scriptsBeforeReminder;
  int captureHoldUpdates = 0;
  int settingsRefreshes = 0;
  // The hooks' steps so far, and a look at the app as each one runs.
  std::vector<std::string> steps;
  std::function<void(const std::string& step)> onStep;
};

// Scripts that raised the "go" event, by target.
inline std::vector<std::string> goTargets(const sim::SimWebView& page) {
  std::vector<std::string> targets;
  for (const auto& script : page.scripts) {
    if (script.argument("name") == std::optional<std::string>("qlm-desktop-dock-open")) {
      targets.push_back(script.argument("target").value_or("?"));
    }
  }
  return targets;
}

}  // namespace qlm::testing
