#pragma once
// The notification center on the Linux desktop: the freedesktop notification
// service (org.freedesktop.Notifications) shows and reports clicks; requests
// with a trigger wait in the app's own store, fire from main-loop timers
// while the app runs and, through the user's service manager, while it does
// not. Everything runs on the main thread.
#include "portal/platform/application.hpp"
#include "portal/platform/linux/desktop_settings.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/gtk/user_timers.hpp"
#include "portal/platform/linux/pending_store.hpp"
#include "portal/platform/notification_center.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::gtk {

// A missed notification older than this is dropped instead of shown late.
inline constexpr std::int64_t missedNotificationMaxAgeMs = 24 * 60 * 60 * 1000;
// The defaults key recording that the app has asked once.
inline constexpr std::string_view notificationsAskedKey = "qlm.notificationsAsked";

struct DesktopNotificationOptions {
  std::string applicationId;  // the desktop file's name without ".desktop"
  std::optional<std::filesystem::path> storePath;
  // Set: requests with a trigger are also handed to the user's service manager.
  std::optional<DeliverCommand> deliverCommand;
  // Where the desktop's settings programs are found, and which desktop runs;
  // unset: the PATH and XDG_CURRENT_DESKTOP.
  linux_backend::ProgramFinder findProgram;
  std::optional<std::string> currentDesktops;
};

class DesktopNotificationCenter : public NotificationCenter {
 public:
  DesktopNotificationCenter(DesktopNotificationOptions options, DefaultsStore& defaults, ErrorLog& log);
  ~DesktopNotificationCenter() override;
  DesktopNotificationCenter(const DesktopNotificationCenter&) = delete;
  DesktopNotificationCenter& operator=(const DesktopNotificationCenter&) = delete;

  void setDelegate(std::weak_ptr<NotificationCenterDelegate> delegate) override;
  void getAuthorization(Once<NotificationAuthorization> done) override;
  void requestAuthorization(Once<> done) override;
  void add(const NotificationRequest& request, Once<std::optional<NotificationError>> done) override;
  void removeAllPendingRequests() override;
  void removeAllDeliveredNotifications() override;
  bool openNotificationSettings() override;

  // Reads the store: shows what is due (missed ones of at most 24 hours,
  // once) and arms a timer for the rest. Called at the first setDelegate
  // and whenever the service manager's timer starts the program again.
  void deliverDue();
  // Told after a click was handed to the delegate, and when nothing of ours is shown any more.
  std::function<void()> clicked;
  std::function<void()> nothingShown;
  std::size_t shownCount() const { return shown_.size(); }

 private:
  struct Shown {
    std::string identifier;
    std::string userInfoKey;
    std::string userInfoValue;
    std::string replaceKey;
  };
  struct Queued {
    NotificationRequest request;
    Once<std::optional<NotificationError>> done;
  };
  GDBusConnection* bus();
  // One Notify at a time per replace key (or identifier): a newer request
  // waits for the server's id of the one before, then replaces it in place.
  void show(const NotificationRequest& request, Once<std::optional<NotificationError>> done);
  void send(const NotificationRequest& request, Once<std::optional<NotificationError>> done);
  void sent(const std::string& key);
  // Runs `then` once the server's capabilities are known (asked once per server).
  void withCapabilities(GDBusConnection* connection, UniqueFunction<void()> then);
  void arm(const linux_backend::PendingNotification& entry);
  void fire(const std::string& identifier);
  void disarm(const std::string& identifier);
  // Writes once per main-loop turn: a schedule of many requests is one rewrite.
  void save();
  void saveNow();
  std::optional<std::uint32_t> shownIdFor(const NotificationRequest& request) const;
  void actionInvoked(std::uint32_t id, const std::string& action);
  void closed(std::uint32_t id);
  static void onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, gpointer self);

  DesktopNotificationOptions options_;
  DefaultsStore& defaults_;
  ErrorLog& log_;
  std::optional<linux_backend::PendingStore> store_;
  UserTimers userTimers_;
  std::weak_ptr<NotificationCenterDelegate> delegate_;
  bool started_ = false;
  guint saveSource_ = 0;
  linux_backend::GObjectPtr<GDBusConnection> bus_;
  bool busTried_ = false;
  guint actionSubscription_ = 0;
  guint closedSubscription_ = 0;
  guint ownerSubscription_ = 0;
  // Whether the server reads bodies as markup; unknown until it said, and again after it changed.
  std::optional<bool> bodyMarkup_;
  bool capabilitiesAsked_ = false;
  std::vector<UniqueFunction<void()>> afterCapabilities_;
  // Keys with a Notify under way, each with the newest request waiting behind it.
  std::map<std::string, std::optional<Queued>> sending_;
  std::vector<linux_backend::PendingNotification> pending_;
  std::map<std::string, guint> timers_;
  std::map<std::uint32_t, Shown> shown_;
  // Outlives the center's asynchronous calls: they hold it weakly.
  std::shared_ptr<DesktopNotificationCenter*> alive_;
};

// Text for a server that reads markup: "&", "<" and ">" as entities, so it shows as written.
std::string markupEscaped(std::string_view text);

// GNOME's per-app notification switch for `applicationId`: nothing where the schema is missing.
std::optional<bool> desktopNotificationSwitch(const std::string& applicationId);

}  // namespace qlm::gtk
