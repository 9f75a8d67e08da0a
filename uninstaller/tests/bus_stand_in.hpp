#pragma once
// A stand-in service on the session bus, served from a thread of its own so
// that the code under test may call it synchronously from the test's thread.
#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qlm::test {

class BusStandIn {
 public:
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;
  // True once it serves under its name.
  bool ready() const { return ready_.value_or(false); }

 protected:
  using Publish = std::function<void(GDBusConnection*, GDBusNodeInfo*)>;

  BusStandIn() = default;
  ~BusStandIn() { stop(); }

  // Serves `introspection` as the primary owner of `name`; `publish`
  // registers the objects. Returns once it serves or could not.
  void start(const char* introspection, const char* name, Publish publish) {
    thread_ =
        std::thread([this, introspection, name, publish = std::move(publish)] { serve(introspection, name, publish); });
    std::unique_lock lock(mutex_);
    readyChanged_.wait(lock, [this] { return ready_.has_value(); });
  }
  // Ends the serving thread; a derived stand-in calls it before its own
  // state, which the callbacks read, goes.
  void stop() {
    if (!thread_.joinable()) return;
    if (ready()) {
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    thread_.join();
  }

  // Held by the callbacks while they touch the stand-in's state.
  std::mutex mutex_;

 private:
  void serve(const char* introspection, const char* name, const Publish& publish) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    bool ok = connect(introspection, name, publish);
    {
      std::lock_guard lock(mutex_);
      ready_ = ok;
    }
    readyChanged_.notify_all();
    if (ok) g_main_loop_run(loop_);
    if (connection_ != nullptr) g_object_unref(connection_);
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  bool connect(const char* introspection, const char* name, const Publish& publish) {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) return false;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    node_ = g_dbus_node_info_new_for_xml(introspection, nullptr);
    if (connection_ == nullptr || node_ == nullptr) return false;
    publish(connection_, node_);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == 1;  // primary owner
  }

  std::condition_variable readyChanged_;
  std::optional<bool> ready_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::thread thread_;
};

}  // namespace qlm::test
