#pragma once
// The delegate launched on the simulated platform, with short ways to
// stand the main page somewhere, post from a frame, lock and unlock.
#include "portal/app/app_delegate.hpp"
#include "portal/platform/sim/sim_platform.hpp"

#include <gtest/gtest.h>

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
    app = AppDelegate::create(sim, values, AppHooks{[this](const std::string& path) {
                                                      reminderOpens.push_back(path);
                                                      scriptsBeforeReminder.push_back(main().scripts.size());
                                                    },
                                                    [this] { ++captureHoldUpdates; }, nullptr, nullptr,
                                                    [this] { ++settingsRefreshes; }});
    app->pendingReminderPath = options.pendingReminderPath;
    app->pendingAlertPlace = options.pendingAlertPlace;
    if (options.launch) launch();
  }

  void launch() {
    app->applicationWillFinishLaunching();
    app->applicationDidFinishLaunching();
  }

  sim::SimWebView& main() { return static_cast<sim::SimWebView&>(*app->webView); }
  std::shared_ptr<sim::SimWebView> mainPtr() { return std::static_pointer_cast<sim::SimWebView>(app->webView); }
  sim::SimWindow& mainWindow() { return static_cast<sim::SimWindow&>(*app->window); }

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
  sim::SimWindow& windowOf(const std::shared_ptr<sim::SimWebView>& page) {
    for (const auto& child : app->childWindows) {
      if (child.page == page) return static_cast<sim::SimWindow&>(*child.window);
    }
    ADD_FAILURE() << "not a child window";
    return mainWindow();
  }

  // Locks as a long absence would, while the app is in front.
  void lock() {
    app->unlocked = false;
    app->presentLockIfNeeded(false);
    ASSERT_TRUE(app->isLocked());
  }
  // The owner answers the open prompt, from the service's own thread.
  void answerPrompt(bool success) {
    ASSERT_TRUE(sim.authentication.replyFromAnotherThread(success));
    sim.run();
  }
  void unlock() {
    mainWindow().cover()->pressUnlock();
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
