// Messages from the page and places for the page: the page check, the
// router with its one refusal, where the main page is, and delivering places.
#include "portal/app/app_delegate.hpp"
#include "portal/app/page_channels.hpp"
#include "portal/app/page_events.hpp"
#include "portal/bridge/page_commands.hpp"
#include "portal/reminders/reminder_open.hpp"

namespace qlm {

// The message must come from the live main web view, from its main frame, from the practice's
// origin, and while that view is on one of the app's own pages. A child window fails at the first
// test even when it shows a practice page.
bool AppDelegate::passesPageCheck(const ScriptMessage& message) const {
  auto sender = message.webView.lock();
  if (!sender || !webView || sender != webView) return false;
  if (!message.isMainFrame) return false;
  const auto& origin = message.securityOrigin;
  if (mediaCaptureOrigin(origin) != values_.practiceOrigin) return false;
  // The address is read when the message is handled, not when it was sent, so a page that has
  // since moved elsewhere is refused. No address also means refusal.
  const auto current = webView->url();
  return current && isOwnPage(*current, values_.practiceOrigin, values_.appFlavor);
}

// No flavor is tested, which matches pageChannels, where the badge channel is added for each
// flavor.
bool AppDelegate::mayPostDockBadge(const ScriptMessage& message) const { return passesPageCheck(message); }

bool AppDelegate::mayUseStaffDeviceKey(const ScriptMessage& message) const {
  return values_.appFlavor.staffDeviceKeys && passesPageCheck(message);
}

bool AppDelegate::mayUseDeviceGrant(const ScriptMessage& message) const {
  return values_.appFlavor.deviceGrant && passesPageCheck(message);
}

void AppDelegate::refuse(ScriptReply& reply) { reply(ScriptError{std::string(scriptRefused)}); }

void AppDelegate::didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) {
  // Every name, flavor or sender that does not belong is answered "refused".
  if (message.name == doxyPaneHandlerName) return routeDoxyPaneMessage(message, reply);
  if (message.name == adminAlertHandlerName) return routeAdminAlertMessage(message, std::move(reply));
  // The reminder name is a configured value, so the flavor is tested together with it; without the
  // feature the message falls through to the refusal.
  if (values_.appFlavor.reminders && message.name == values_.reminderHandlerName) {
    return routeReminderMessage(message, std::move(reply));
  }
  refuse(reply);
}

// The body is parsed only after the flavor, the pane and the sender have passed. The reply is
// taken by reference because each path answers it before returning.
void AppDelegate::routeDoxyPaneMessage(const ScriptMessage& message, ScriptReply& reply) {
  if (!values_.appFlavor.nativeDoxyPane || !doxyPane || !passesPageCheck(message)) return refuse(reply);
  auto parsed = parseDoxyPaneMessage(message.body, doxyDomain);
  if (!parsed) return refuse(reply);
  reply(doxyPane->handle(*parsed));
}

// Without a web view or an address the default state is returned. The path stays percent-encoded,
// and it is filled in even when the page is not on the practice's origin, so callers must look at
// onPractice too.
MainPageState AppDelegate::mainPageState() const {
  MainPageState state;
  const auto current = webView ? webView->url() : std::nullopt;
  if (!current) return state;
  state.path = current->percentEncodedPath();
  const auto origin = MediaCaptureOrigin::fromUrl(*current);
  state.onPractice = origin && *origin == values_.practiceOrigin;
  return state;
}

void AppDelegate::raiseGoEvent(const std::string& target) {
  if (!webView) return;
  webView->callAsyncJavaScript(std::string(goScript), {{"name", std::string(dockOpenEvent)}, {"target", target}});
}

// The path must give one of the app's own addresses even when only the event is raised, which
// carries the target and not the path. An unusable path therefore stops both ways of delivery.
void AppDelegate::deliverPagePlace(const std::string& target, const std::string& path) {
  auto url = ownPageAddress(path);
  if (!url) return;
  const auto state = mainPageState();
  switch (reminderOpenAction(state.path, state.onPractice, mainPageShown, values_.appFlavor.homePath)) {
    case ReminderOpenAction::postToPage: return raiseGoEvent(target);
    case ReminderOpenAction::load: return webView->load(*url, firstLoadTimeout);
    case ReminderOpenAction::nothing: return;
  }
}

// The page is tested before the window is touched, so a command that cannot run does not bring the
// window forward. False means that no event was raised.
bool AppDelegate::raiseOnPage(const std::string& target) {
  const auto state = mainPageState();
  if (!pageCommandEnabled(isLocked(), state.path, state.onPractice, values_.appFlavor.homePath)) return false;
  window->makeKeyAndOrderFront();
  raiseGoEvent(target);
  return true;
}

}  // namespace qlm
