#pragma once
// What the GTK pieces of the backend share: the GtkApplication, the app's
// windows, and the application-wide facts (hidden, active) that follow them.
#include "portal/platform/linux/toolkit/gtk_print_sheet.hpp"

#include <functional>
#include <string>
#include <set>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace qlm::gtk {

class GtkShell {
 public:
  explicit GtkShell(GtkApplication* application);
  ~GtkShell();
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  GtkApplication* application() const { return application_; }

  // Every toplevel of the app that counts for hiding and activation. A
  // settings window (the settings window, the About panel) never comes back
  // on screen while a lock cover is up.
  enum class Kind { ordinary, settings };
  void addWindow(GtkWindow* window, Kind kind = Kind::ordinary);
  void removeWindow(GtkWindow* window);
  const std::vector<GtkWindow*>& windows() const { return windows_; }

  // The desktop's permission to bring a window forward (a notification's
  // activation token, a second launch's startup id): the next present uses it.
  void setActivationToken(std::string token) { activationToken_ = std::move(token); }
  // Brings `window` forward, with the activation token if one waits.
  void present(GtkWindow* window);
  // The token the last present used ("" without one).
  const std::string& lastPresentToken() const { return lastPresentToken_; }

  bool hidden() const { return hidden_; }
  // Hiding remembers the windows on screen; showing again brings back only
  // those (restoresAtUnhide). Settings windows come back only after the
  // signals sent by then have run (`afterSignals`), so that a lock decided on
  // the return is up before they are asked about.
  void setHidden(bool hidden);
  // The app took `window` off screen (or closed it) while hidden: it stays off.
  void keepOffScreen(GtkWindow* window);
  // The app brought `window` forward while hidden: it comes back with the app.
  void showWithApp(GtkWindow* window);
  // Whether a lock cover is up over `window`; the app is locked while any is.
  void setCovered(GtkWindow* window, bool covered);
  bool covered() const { return !covered_.empty(); }
  // Runs a step after the work already posted to the main queue.
  std::function<void(std::function<void()>)> afterSignals;
  // Whether the app's own hide or unhide may still be showing in the
  // windows' state (X11 reports an unmapped window as minimized for a moment).
  bool hideSettling() const;
  // True while one of the app's windows has the keyboard focus of the desktop.
  bool active() const;

  // Called on the main thread after the app's hidden or active state changed.
  // One set of print settings for the run, shared by every window.
  PrintChoices printChoices;

  std::function<void()> onHidden;
  std::function<void()> onUnhidden;
  std::function<void()> onBecameActive;

 private:
  static void activeChanged(GtkWindow* window, GParamSpec* property, gpointer data);
  bool showsSettings(GtkWindow* window) const { return settingsWindows_.count(window) > 0; }
  void restoreSettingsWindows();
  void showHiddenNotice(bool hidden);
  GtkApplication* application_;
  std::vector<GtkWindow*> windows_;
  std::string activationToken_;
  std::string lastPresentToken_;
  std::set<GtkWindow*> settingsWindows_;
  // On screen when the app hid, not yet back (settings windows wait a step).
  std::vector<GtkWindow*> toRestore_;
  std::set<GtkWindow*> covered_;
  bool hidden_ = false;
  bool wasActive_ = false;
  unsigned recheck_ = 0;
  long long lastHideChange_ = 0;  // monotonic microseconds
};

}  // namespace qlm::gtk
