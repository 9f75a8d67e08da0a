#pragma once
// What the GTK pieces of the backend share: the GtkApplication, the app's
// windows, and the application-wide facts (hidden, active) that follow them.
#include "portal/platform/linux/gtk/gtk_print_sheet.hpp"

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace qlm::gtk {

class GtkShell {
 public:
  explicit GtkShell(GtkApplication* application) : application_(application) {}
  ~GtkShell();
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  GtkApplication* application() const { return application_; }

  // Every toplevel of the app that counts for hiding and activation.
  void addWindow(GtkWindow* window);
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
  void setHidden(bool hidden);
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
  GtkApplication* application_;
  std::vector<GtkWindow*> windows_;
  std::string activationToken_;
  std::string lastPresentToken_;
  bool hidden_ = false;
  bool wasActive_ = false;
  unsigned recheck_ = 0;
  long long lastHideChange_ = 0;  // monotonic microseconds
};

}  // namespace qlm::gtk
