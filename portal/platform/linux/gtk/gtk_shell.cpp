#include "portal/platform/linux/gtk/gtk_shell.hpp"

#include "portal/lock/unhide_restore.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace qlm::gtk {

GtkShell::~GtkShell() {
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

bool GtkShell::hideSettling() const {
  constexpr long long settleMicroseconds = 1000000;
  // After an unhide at 5000000 this stays true until 6000000; while the app is hidden it is true
  // however long that lasts.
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
  // One recheck is pending at a time. If focus reaches the next window within 50 ms, `wasActive_`
  // stays true throughout and `onBecameActive` is not called again.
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
