#include "portal/platform/linux/desktop/gtk_away_signals.hpp"

#include "portal/platform/linux/toolkit/gtk_window.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>

namespace qlm::gtk {

namespace {
constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";
constexpr const char* logindSession = "org.freedesktop.login1.Session";
}  // namespace

const std::vector<std::string>& GtkAwaySignals::screenSaverNames() {
  static const std::vector<std::string> names{"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};
  return names;
}

GtkAwaySignals::GtkAwaySignals(GtkShell& shell, MainQueue& queue)
    : shell_(shell), queue_(queue), self_(std::make_shared<GtkAwaySignals*>(this)) {}

GtkAwaySignals::~GtkAwaySignals() {
  *self_ = nullptr;
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  for (const auto& subscription : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(subscription.connection.get(), subscription.id);
  }
  shell_.onHidden = nullptr;
  shell_.onUnhidden = nullptr;
  shell_.onBecameActive = nullptr;
  if (auto* window = dynamic_cast<GtkPortalWindow*>(mainWindow_.get())) window->onMinimizedChanged = nullptr;
}

void GtkAwaySignals::send(AwaySignal signal) {
  queue_.post([observer = observer_, signal] {
    if (auto live = observer.lock()) live->awaySignal(signal);
  });
}

void GtkAwaySignals::observe(std::weak_ptr<AwayObserver> observer, std::shared_ptr<Window> mainWindow) {
  observer_ = std::move(observer);
  mainWindow_ = std::move(mainWindow);
  shell_.onHidden = [this] { send(AwaySignal::applicationHidden); };
  shell_.onUnhidden = [this] { send(AwaySignal::applicationUnhidden); };
  shell_.onBecameActive = [this] { send(AwaySignal::applicationBecameActive); };
  if (auto* window = dynamic_cast<GtkPortalWindow*>(mainWindow_.get())) {
    window->onMinimizedChanged = [this](bool minimized) {
      send(minimized ? AwaySignal::mainWindowMiniaturized : AwaySignal::mainWindowDeminiaturized);
    };
  }
  if (!cancellable_) cancellable_ = linux_backend::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  auto* keep = new std::shared_ptr<GtkAwaySignals*>(self_);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &GtkAwaySignals::sessionBusReady, keep);
  keep = new std::shared_ptr<GtkAwaySignals*>(self_);
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), &GtkAwaySignals::systemBusReady, keep);
}

void GtkAwaySignals::sessionBusReady(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<GtkAwaySignals*>> keep(static_cast<std::shared_ptr<GtkAwaySignals*>*>(data));
  auto bus = linux_backend::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
  if (!bus) return;  // no session bus: no screen saver signals
  if (GtkAwaySignals* self = **keep) self->subscribeSession(bus.get());
}

void GtkAwaySignals::systemBusReady(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<GtkAwaySignals*>> keep(static_cast<std::shared_ptr<GtkAwaySignals*>*>(data));
  auto bus = linux_backend::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
  if (!bus) return;  // no system bus (a container, a test session): not an error
  if (GtkAwaySignals* self = **keep) self->subscribeSystem(bus.get());
}

void GtkAwaySignals::subscribeSession(GDBusConnection* bus) {
  for (const std::string& name : screenSaverNames()) {
    // The sender filter is the well-known name: GDBus follows its owner, so
    // another client of the bus cannot speak for the screen saver.
    unsigned id = g_dbus_connection_signal_subscribe(bus, name.c_str(), name.c_str(), "ActiveChanged", nullptr, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, &GtkAwaySignals::screenSaverChanged,
                                                     this, nullptr);
    subscriptions_.push_back({linux_backend::GObjectPtr<GDBusConnection>::ref(bus), id});
  }
}

void GtkAwaySignals::subscribeSystem(GDBusConnection* bus) {
  unsigned id =
      g_dbus_connection_signal_subscribe(bus, logindName, logindManager, "PrepareForSleep", logindPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &GtkAwaySignals::prepareForSleep, this, nullptr);
  subscriptions_.push_back({linux_backend::GObjectPtr<GDBusConnection>::ref(bus), id});
  // Lock and Unlock are sent on our own session's object.
  auto* keep = new std::shared_ptr<GtkAwaySignals*>(self_);
  g_dbus_connection_call(bus, logindName, logindPath, logindManager, "GetSessionByPID",
                         g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable_.get(), &GtkAwaySignals::sessionFound,
                         keep);
}

void GtkAwaySignals::sessionFound(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<GtkAwaySignals*>> keep(static_cast<std::shared_ptr<GtkAwaySignals*>*>(data));
  auto* bus = G_DBUS_CONNECTION(source);
  GVariant* reply = g_dbus_connection_call_finish(bus, result, nullptr);
  if (reply == nullptr) return;  // not in a logind session
  GtkAwaySignals* self = **keep;
  if (self != nullptr) {
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    for (const char* member : {"Lock", "Unlock"}) {
      unsigned id =
          g_dbus_connection_signal_subscribe(bus, logindName, logindSession, member, path, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, &GtkAwaySignals::sessionLocked, self, nullptr);
      self->subscriptions_.push_back({linux_backend::GObjectPtr<GDBusConnection>::ref(bus), id});
    }
  }
  g_variant_unref(reply);
}

void GtkAwaySignals::screenSaverChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                        GVariant* values, gpointer data) {
  if (!g_variant_is_of_type(values, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(values, "(b)", &active);
  static_cast<GtkAwaySignals*>(data)->send(active ? AwaySignal::screenLocked : AwaySignal::screenUnlocked);
}

void GtkAwaySignals::prepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                                     GVariant* values, gpointer data) {
  if (!g_variant_is_of_type(values, G_VARIANT_TYPE("(b)"))) return;
  gboolean sleeping = FALSE;
  g_variant_get(values, "(b)", &sleeping);
  static_cast<GtkAwaySignals*>(data)->send(sleeping ? AwaySignal::willSleep : AwaySignal::didWake);
}

void GtkAwaySignals::sessionLocked(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                   GVariant*, gpointer data) {
  const bool lock = std::strcmp(signal, "Lock") == 0;
  static_cast<GtkAwaySignals*>(data)->send(lock ? AwaySignal::screenLocked : AwaySignal::screenUnlocked);
}

}  // namespace qlm::gtk
