#include "portal/platform/linux/toolkit/gtk_shell.hpp"

#include "portal/lock/unhide_restore.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>

namespace qlm::gtk {

namespace {
constexpr const char* hiddenNoticeId = "qlm-running-hidden";
constexpr const char* showActionName = "qlm-show";
}  // namespace

GtkShell::GtkShell(GtkApplication* application) : application_(application) {
  // The way back from the notice that says the app runs hidden.
  GSimpleAction* show = g_simple_action_new(showActionName, nullptr);
  g_signal_connect(show, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     auto* self = static_cast<GtkShell*>(data);
                     self->setHidden(false);
                     if (!self->windows_.empty()) gtk_window_present(self->windows_.front());
                   }),
                   this);
  if (application_ != nullptr) g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(show));
  g_object_unref(show);
}

GtkShell::~GtkShell() {
  if (application_ != nullptr) {
    g_action_map_remove_action(G_ACTION_MAP(application_), showActionName);
    if (hidden_) g_application_withdraw_notification(G_APPLICATION(application_), hiddenNoticeId);
  }
  if (recheck_ != 0) g_source_remove(recheck_);
  for (GtkWindow* window : windows_) g_signal_handlers_disconnect_by_data(window, this);
}

void GtkShell::addWindow(GtkWindow* window, Kind kind) {
  if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
  windows_.push_back(window);
  if (kind == Kind::settings) settingsWindows_.insert(window);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(&GtkShell::activeChanged), this);
}

void GtkShell::removeWindow(GtkWindow* window) {
  auto found = std::find(windows_.begin(), windows_.end(), window);
  if (found == windows_.end()) return;
  g_signal_handlers_disconnect_by_data(window, this);
  windows_.erase(found);
  settingsWindows_.erase(window);
  covered_.erase(window);
  keepOffScreen(window);
  wasActive_ = active();
}

void GtkShell::present(GtkWindow* window) {
  lastPresentToken_ = std::move(activationToken_);
  activationToken_.clear();
  // GTK hands the token to the compositor (xdg-activation) or the window
  // manager (_NET_STARTUP_ID) with the present.
  if (!lastPresentToken_.empty()) gtk_window_set_startup_id(window, lastPresentToken_.c_str());
  gtk_window_present(window);
}

void GtkShell::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  lastHideChange_ = g_get_monotonic_time();
  if (hidden) {
    toRestore_.clear();
    for (GtkWindow* window : windows_) {
      if (gtk_widget_get_visible(GTK_WIDGET(window))) toRestore_.push_back(window);
      gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    }
    showHiddenNotice(true);
    if (onHidden) onHidden();
    return;
  }
  std::vector<GtkWindow*> waiting;
  for (GtkWindow* window : std::exchange(toRestore_, {})) {
    if (showsSettings(window)) {
      waiting.push_back(window);
    } else if (restoresAtUnhide(HiddenWindow{true, false}, covered())) {
      present(window);
    }
  }
  toRestore_ = std::move(waiting);
  showHiddenNotice(false);
  if (onUnhidden) onUnhidden();
  if (toRestore_.empty()) return;
  if (afterSignals) {
    afterSignals([this] { restoreSettingsWindows(); });
  } else {
    restoreSettingsWindows();
  }
}

void GtkShell::restoreSettingsWindows() {
  if (hidden_) return;  // hidden again meanwhile: the new hide remembered them
  for (GtkWindow* window : std::exchange(toRestore_, {})) {
    if (restoresAtUnhide(HiddenWindow{true, true}, covered())) present(window);
  }
}

void GtkShell::keepOffScreen(GtkWindow* window) {
  toRestore_.erase(std::remove(toRestore_.begin(), toRestore_.end(), window), toRestore_.end());
}

void GtkShell::showWithApp(GtkWindow* window) {
  if (std::find(toRestore_.begin(), toRestore_.end(), window) == toRestore_.end()) toRestore_.push_back(window);
}

void GtkShell::setCovered(GtkWindow* window, bool covered) {
  if (covered) {
    covered_.insert(window);
  } else {
    covered_.erase(window);
  }
}

// A hidden app has no window and, on this desktop, no Dock icon: a quiet
// notification says it still runs (a call or the lock may be live) and
// brings it back. The desktop keeps it in its list until the app shows again.
void GtkShell::showHiddenNotice(bool hidden) {
  if (application_ == nullptr || !g_application_get_is_registered(G_APPLICATION(application_))) return;
  if (!hidden) {
    g_application_withdraw_notification(G_APPLICATION(application_), hiddenNoticeId);
    return;
  }
  const char* name = g_get_application_name();
  const std::string app = name != nullptr ? name : "The app";
  GNotification* notice = g_notification_new((app + " is still running").c_str());
  g_notification_set_body(notice, "Its windows are hidden. Choose Show to bring them back.");
  g_notification_set_priority(notice, G_NOTIFICATION_PRIORITY_LOW);
  const std::string action = std::string("app.") + showActionName;
  g_notification_set_default_action(notice, action.c_str());
  g_notification_add_button(notice, "Show", action.c_str());
  g_application_send_notification(G_APPLICATION(application_), hiddenNoticeId, notice);
  g_object_unref(notice);
}

bool GtkShell::hideSettling() const {
  constexpr long long settleMicroseconds = 1000000;
  return hidden_ || g_get_monotonic_time() - lastHideChange_ < settleMicroseconds;
}

bool GtkShell::active() const {
  return std::any_of(windows_.begin(), windows_.end(), [](GtkWindow* window) {
    return gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
  });
}

// Focus moving between two of our windows passes through "none active" for a
// moment; the app counts as inactive only when no window has it shortly after.
void GtkShell::activeChanged(GtkWindow*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (self->active()) {
    bool was = self->wasActive_;
    self->wasActive_ = true;
    if (!was && self->onBecameActive) self->onBecameActive();
    return;
  }
  if (self->recheck_ != 0) return;
  self->recheck_ = g_timeout_add(
      200,
      [](gpointer shell) -> gboolean {
        auto* me = static_cast<GtkShell*>(shell);
        me->recheck_ = 0;
        if (!me->active()) me->wasActive_ = false;
        return G_SOURCE_REMOVE;
      },
      self);
}

}  // namespace qlm::gtk
