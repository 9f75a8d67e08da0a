#pragma once
// The system's signs of absence on Linux: the app's own hide, the main
// window's minimized state, the screen saver's ActiveChanged (session bus)
// and logind's session Lock/Unlock and PrepareForSleep (system bus; without
// a system bus those signals simply never come).
#include "portal/platform/away_signals.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/toolkit/gtk_shell.hpp"
#include "portal/platform/main_queue.hpp"

#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;

namespace qlm::gtk {

class GtkAwaySignals : public AwaySignalSource {
 public:
  GtkAwaySignals(GtkShell& shell, MainQueue& queue);
  ~GtkAwaySignals() override;
  GtkAwaySignals(const GtkAwaySignals&) = delete;
  GtkAwaySignals& operator=(const GtkAwaySignals&) = delete;

  void observe(std::weak_ptr<AwayObserver> observer, std::shared_ptr<Window> mainWindow) override;

  // The screen savers' well-known names on the session bus; signals count
  // only from the name's current owner.
  static const std::vector<std::string>& screenSaverNames();

 private:
  struct Subscription {
    linux_backend::GObjectPtr<GDBusConnection> connection;
    unsigned id;
  };
  static void sessionBusReady(GObject* source, GAsyncResult* result, gpointer data);
  static void systemBusReady(GObject* source, GAsyncResult* result, gpointer data);
  static void sessionFound(GObject* source, GAsyncResult* result, gpointer data);
  static void screenSaverChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                 GVariant* parameters, gpointer data);
  static void prepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer data);
  static void sessionLocked(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
                            gpointer data);
  void send(AwaySignal signal);
  void subscribeSession(GDBusConnection* bus);
  void subscribeSystem(GDBusConnection* bus);

  GtkShell& shell_;
  MainQueue& queue_;
  std::weak_ptr<AwayObserver> observer_;
  std::shared_ptr<Window> mainWindow_;
  linux_backend::GObjectPtr<GCancellable> cancellable_;
  std::vector<Subscription> subscriptions_;
  // Callbacks of the bus hold this, so none reaches a source that is gone.
  std::shared_ptr<GtkAwaySignals*> self_;
};

}  // namespace qlm::gtk
