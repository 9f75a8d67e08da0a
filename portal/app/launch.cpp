// From the application's start to the first load: the page, its channels,
// the main window, the menu bar, the observers and the first address.
#include "portal/app/app_delegate.hpp"
#include "portal/app/device_grant_handler.hpp"
#include "portal/app/page_channels.hpp"
#include "portal/app/staff_device_key_handler.hpp"
#include "portal/navigation/window_target.hpp"

namespace qlm {

// The delegate must be owned by a shared pointer, because the launch steps hand out
// weak_from_this(), which is empty for an object that no shared pointer owns.
std::shared_ptr<AppDelegate> AppDelegate::create(Platform& platform, AppValues values, AppHooks hooks) {
  return std::make_shared<AppDelegate>(platform, std::move(values), std::move(hooks));
}

namespace {
std::optional<PlistValue> storedValue(const PlistStore& stored, std::string_view key) {
  auto found = stored.find(std::string(key));
  if (found == stored.end()) return std::nullopt;
  return found->second;
}
}  // namespace

// Reads the defaults once and passes the snapshot on, so the settings and the alert marks come
// from the same state of the store.
AppDelegate::AppDelegate(Platform& platform, AppValues values, AppHooks hooks)
    : AppDelegate(platform, std::move(values), std::move(hooks), platform.defaults().dictionaryRepresentation()) {}

AppDelegate::AppDelegate(Platform& platform, AppValues values, AppHooks hooks, const PlistStore& stored)
    : appSettings(readAppSettings(stored)),
      adminAlertMarks(readAdminAlertMarks(storedValue(stored, AppSettingKey::alertMarks))),
      platform_(platform),
      values_(std::move(values)),
      hooks_(std::move(hooks)) {}

void AppDelegate::applicationWillFinishLaunching() {
  platform_.application().setDelegate(weak_from_this());
  // Before launch ends, so that a notification click that started the app is not lost.
  const auto& flavor = values_.appFlavor;
  if (flavor.reminders || flavor.adminAlerts) platform_.notificationCenter().setDelegate(weak_from_this());
}

// Builds or names a receiver for each channel of this flavor. The delegate owns the handlers it
// makes, so their callbacks hold it weakly; a strong pointer would keep both alive for good. Once
// the delegate is gone, the sender checks answer false and the lock checks answer true, which
// refuses owner prompts.
void AppDelegate::registerChannels(ContentController& controller) {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  for (const auto& channel : pageChannels(values_.appFlavor, values_.reminderHandlerName)) {
    switch (channel.receiver) {
      case ChannelReceiver::router: controller.addScriptMessageHandlerWithReply(channel.name, weak); break;
      case ChannelReceiver::dockBadgeHandler:
        dockBadgeHandler_ = std::make_shared<DockBadgeHandler>(
            [weak](const ScriptMessage& message) {
              auto self = weak.lock();
              return self && self->mayPostDockBadge(message);
            },
            [weak](std::int64_t count) {
              if (auto self = weak.lock()) self->showBadgeCount(count);
            });
        controller.addScriptMessageHandler(channel.name, dockBadgeHandler_);
        break;
      case ChannelReceiver::staffDeviceKeyHandler:
        staffDeviceKeyHandler_ = std::make_shared<StaffDeviceKeyHandler>(
            [weak](const ScriptMessage& message) {
              auto self = weak.lock();
              return self && self->mayUseStaffDeviceKey(message);
            },
            [weak] {
              auto self = weak.lock();
              return !self || self->isLocked();
            },
            keyServices(), platform_.mainQueue());
        controller.addScriptMessageHandlerWithReply(channel.name, staffDeviceKeyHandler_);
        break;
      case ChannelReceiver::deviceGrantHandler:
        deviceGrantHandler_ = std::make_shared<DeviceGrantHandler>(
            [weak](const ScriptMessage& message) {
              auto self = weak.lock();
              return self && self->mayUseDeviceGrant(message);
            },
            [weak] {
              auto self = weak.lock();
              return !self || self->isLocked();
            },
            keyServices(), platform_.mainQueue());
        controller.addScriptMessageHandlerWithReply(channel.name, deviceGrantHandler_);
        break;
    }
  }
}

void AppDelegate::applicationDidFinishLaunching() {
  auto configuration = platform_.webEngine().makeConfiguration(WebViewSettings{});
  // Runs before the web view is made from this configuration, so the channels are there before the
  // first load.
  registerChannels(configuration->contentController());

  webView = platform_.webEngine().makeWebView(*configuration);
  webView->setNavigationDelegate(weak_from_this());
  webView->setUiDelegate(weak_from_this());
  webView->setAllowsBackForwardGestures(true);
  const auto host = values_.siteURL.host().value_or("");
  if (!webView->setCustomUserAgent(composeUserAgent(webView->defaultUserAgent(), values_.appFlavor, {}, host))) {
    log("[qlm] custom user agent not accepted, keeping the engine's");
  }
  platform_.windowSystem().setAutomaticWindowTabbing(false);

  WindowSpec windowSpec;
  windowSpec.title = values_.appFlavor.name;
  windowSpec.contentSize = mainWindowContentSize;
  windowSpec.minimumSize = mainWindowMinimumSize;
  windowSpec.frameAutosaveName = std::string(mainWindowAutosaveName);
  windowSpec.lightBackground = launchBackground(false);
  windowSpec.darkBackground = launchBackground(true);
  window = platform_.windowSystem().makeWindow(windowSpec, webView);
  window->setDelegate(weak_from_this());
  window->center();
  // Comes after the window and web view exist, because the pane's setup points to both, and before
  // the lock step below, so that the setPaneLocked call made there already reaches the pane
  // through the hooks.
  if (values_.appFlavor.nativeDoxyPane) makeDoxyPane();

  // The calm background shows until the page is ready, not a half-drawn page.
  webView->setAlpha(0);
  webView->setPageZoom(appSettings.pageZoom());
  // Shows the page after the deadline even if no load has finished by then; a finished main load
  // reveals it earlier.
  platform_.mainQueue().postAfter(pageRevealDeadline, weakly([](AppDelegate& self) { self.revealPage(); }));

  // With a persistent store the lock step runs before the first load is asked for. Without one the
  // app starts as unlocked, and presentLockIfNeeded puts up no cover while that flag stays set.
  if (webView->hasPersistentDataStore()) {
    presentLockIfNeeded(true);
  } else {
    unlocked = true;
  }
  // The engine starts its web and network processes for the first load:
  // asked for before the window is shown, they come up while the window is
  // mapped and the menu is built.
  auto first = firstAddress();
  webView->load(first ? *first : values_.homeURL, firstLoadTimeout);

  window->makeKeyAndOrderFront();
  auto& app = platform_.application();
  app.setRegularActivationPolicy();
  app.activate();
  app.setMainMenu(mainMenu(), weak_from_this());
  app.setDockMenuProvider(weak_from_this());
  observeActivation();
}

// Takes both pending places at once, and the reminder wins. With a reminder and an alert both
// waiting, the reminder's page is loaded and the alert's place is dropped; the alert is used only
// when the reminder is absent or its path is not an own page. Since both are emptied here,
// deliverPendingPlaces does not open them a second time after the unlock.
std::optional<Url> AppDelegate::firstAddress() {
  auto reminderPath = std::exchange(pendingReminderPath, std::nullopt);
  auto alertPlace = std::exchange(pendingAlertPlace, std::nullopt);
  if (reminderPath) {
    if (auto target = ownPageAddress(*reminderPath)) return target;
  }
  if (alertPlace) {
    if (auto target = ownPageAddress(alertPlace->path)) return target;
  }
  return std::nullopt;
}

std::optional<Url> AppDelegate::ownPageAddress(const std::string& path) const {
  auto url = Url::resolve(path, values_.siteURL);
  // "//host/portal" resolves to another host with an own page's path.
  if (!url || !isOwnPage(*url, values_.practiceOrigin, values_.appFlavor)) return std::nullopt;
  return url;
}

void AppDelegate::makeDoxyPane() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  DoxyPaneHost::Setup setup;
  setup.container = window;
  setup.console = webView;
  setup.practice = values_.practiceOrigin;
  setup.sites = DoxyPaneSites{doxyDomain, googleSignInHosts};
  setup.mayOpenInBrowser = [weak] {
    auto self = weak.lock();
    return self && handsToSystem(WindowTarget::web, self->isLocked());
  };
  setup.captureChanged = [weak] {
    if (auto self = weak.lock()) self->updateCaptureHold();
  };
  doxyPane = std::make_shared<DoxyPaneHost>(platform_, std::move(setup));
  fillPaneHooks();
}

namespace {
// The pane's own step first, then the one the app was given for that place.
template <typename Signature>
std::function<Signature> paneStepThen(std::function<Signature> step, std::function<Signature> given) {
  // An empty function must not be wrapped, since calling it would throw.
  if (!given) return step;
  // The arguments are passed on without being moved, because the second step needs the same values
  // as the first.
  return [step = std::move(step), given = std::move(given)](auto... args) {
    step(args...);
    given(args...);
  };
}
}  // namespace

// The pane's steps run only through the hooks, where their order is fixed.
void AppDelegate::fillPaneHooks() {
  // Each hook ends up running the pane's step and then the app's own: setPaneLocked(true) locks
  // the pane first and then passes true to the given hook. Running this twice would wrap the
  // wrapped hooks again and repeat the pane's steps.
  std::weak_ptr<DoxyPaneHost> weakPane = doxyPane;
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  hooks_.hidePaneForLoad = paneStepThen<void()>(
      [weakPane] {
        if (auto pane = weakPane.lock()) pane->hide();
      },
      std::move(hooks_.hidePaneForLoad));
  // This step goes through the delegate and not straight to the pane, because the main page's
  // state decides whether the pane may stay.
  hooks_.closePaneAfterLoad = paneStepThen<void()>(
      [weak] {
        if (auto self = weak.lock()) self->closePaneOutsideConsole();
      },
      std::move(hooks_.closePaneAfterLoad));
  hooks_.setPaneLocked = paneStepThen<void(bool)>(
      [weakPane](bool locked) {
        if (auto pane = weakPane.lock()) pane->setLocked(locked);
      },
      std::move(hooks_.setPaneLocked));
  hooks_.placePane = paneStepThen<void()>(
      [weakPane] {
        if (auto pane = weakPane.lock()) pane->place();
      },
      std::move(hooks_.placePane));
}

void AppDelegate::revealPage() {
  // Finished main loads and the deadline both end up here; a page already fully shown is left
  // alone.
  if (webView && webView->alpha() < 1) webView->animateAlpha(1, pageRevealAnimation);
}

// The child window that has the keyboard gives its page; otherwise it is the main page, which is
// null before the launch has made it.
std::shared_ptr<WebView> AppDelegate::frontPage() const {
  for (const auto& child : childWindows) {
    if (child.window->isKey()) return child.page;
  }
  return webView;
}

KeyServices AppDelegate::keyServices() const {
  return {platform_.keychainItems(), platform_.hardwareKeys(), platform_.policyEvaluator()};
}

void AppDelegate::log(std::string_view line) { platform_.errorLog().writeLine(line); }

void AppDelegate::openInSystem(const Url& url) { platform_.systemOpener().open(url); }

void AppDelegate::loadHome(WebView& page) { page.load(values_.homeURL, firstLoadTimeout); }

}  // namespace qlm
