#pragma once
// The desktop's settings portal (org.freedesktop.portal.Settings) as
// xdg-desktop-portal serves it, on a connection of its own to the session
// bus. It answers from a thread of its own: GTK reads it while it opens the
// display, waiting on the main thread.
#include <gio/gio.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qlm::gtk::test {

// One setting; a floating value is taken, any other gets a reference of its own.
struct PortalSetting {
  std::string space;  // the portal's namespace, "org.freedesktop.appearance"
  std::string key;
  GVariant* value = nullptr;
};

class SettingsPortalStandIn {
 public:
  explicit SettingsPortalStandIn(const std::vector<PortalSetting>& settings);
  ~SettingsPortalStandIn();
  SettingsPortalStandIn(const SettingsPortalStandIn&) = delete;
  SettingsPortalStandIn& operator=(const SettingsPortalStandIn&) = delete;

  // Whether it owns the portal's name on the bus.
  bool running() const { return connection_ != nullptr; }
  // Sets a setting and announces it, as the desktop does when the user changes it.
  void change(const PortalSetting& setting);
  // The SettingChanged signal as `from` sends it (another program, when it
  // is not the portal's own connection).
  static void announce(GDBusConnection* from, const PortalSetting& setting);

 private:
  void serve(std::promise<GDBusConnection*>& owned);
  // The value of space/key with a reference for the caller; null when not served.
  GVariant* lookUp(const char* space, const char* key);
  GVariant* readAll(GVariant* patterns);
  static void call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer);

  std::mutex mutex_;
  std::vector<PortalSetting> settings_;  // each value held
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;  // while it owns the name
};

}  // namespace qlm::gtk::test
