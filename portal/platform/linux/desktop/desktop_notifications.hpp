#pragma once
// The notification center on the Linux desktop: the freedesktop notification
// service (org.freedesktop.Notifications) shows and reports clicks; requests
// with a trigger wait in the app's own store, fire from a wall-clock timer
// while the app runs and, through the user's service manager's persistent
// timer, while it does not. What was shown is remembered so a later process
// can close it. Everything runs on the main thread.
#include "portal/platform/application.hpp"
#include "portal/platform/linux/desktop/desktop_settings.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/desktop/user_timers.hpp"
#include "portal/platform/linux/files/pending_store.hpp"
#include "portal/platform/linux/files/shown_store.hpp"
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

// Changes of the schedule reach the store and the service manager's timer at
// most this often: a page that resends its schedule in a burst costs one rewrite.
inline constexpr guint scheduleRewriteIntervalMs = 1000;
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
  // Where what was shown is remembered for later processes; unset: not remembered.
  std::optional<std::filesystem::path> shownStorePath;
  // The wall clock in milliseconds since 1970; unset: the system's.
  std::function<std::int64_t()> wallClock;
  // The bus of logind, whose PrepareForSleep(false) says the machine woke.
  GBusType loginBus = G_BUS_TYPE_SYSTEM;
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

  // Shows what is due (read from the store the first time; late ones say
  // when they were due, those more than a day late are dropped) and arms the
  // wall-clock timer for the rest. Called at the first setDelegate, when the
  // service manager's timer starts the program again (also while it runs),
  // after a sleep and when the system's clock is set.
  void deliverDue();
  // Told after a click was handed to the delegate, and when nothing of ours is shown any more.
  std::function<void()> clicked;
  // The server's activation token for a click on one of ours, told before
  // the click is handed on: the window it brings forward presents with it.
  std::function<void(const std::string& token)> activationToken;
  std::function<void()> nothingShown;
  std::size_t shownCount() const { return shown_.size(); }
  // Unit rewrites handed to the service manager so far.
  std::size_t timerRewrites() const { return userTimers_.rewrites(); }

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
  std::int64_t wallNowMs() const;
  // One Notify at a time per replace key (or identifier): a newer request
  // waits for the server's id of the one before, then replaces it in place.
  void show(const NotificationRequest& request, Once<std::optional<NotificationError>> done);
  void send(const NotificationRequest& request, Once<std::optional<NotificationError>> done);
  void sent(const std::string& key);
  // Runs `then` once the server's capabilities are known (asked once per server).
  void withCapabilities(GDBusConnection* connection, UniqueFunction<void()> then);
  void readStoreOnce();
  // One wall-clock timer for the earliest waiting request, cancelled when the clock is set.
  void rearm();
  static gboolean clockFired(gint fd, GIOCondition, gpointer self);
  void watchSleep();
  // The store and the service manager's timer follow pending_, at most once per interval.
  void save();
  // `quitting`: the manager's answers are waited for, as no main loop will see them.
  void flush(bool quitting = false);
  void saveNow();
  void syncUserTimer(bool quitting = false);
  // Remembering what is shown, for later processes.
  void serverAppeared(const std::string& owner);
  void serverVanished();
  void knowServer(linux_backend::NotificationServerIdentity server);
  void closeIds(const std::vector<std::uint32_t>& ids);
  void saveShown();
  void saveShownNow();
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
  bool storeRead_ = false;
  bool sleepWatched_ = false;
  guint saveSource_ = 0;
  gint64 lastSaveUs_ = 0;
  int clockFd_ = -1;
  guint clockSource_ = 0;
  linux_backend::GObjectPtr<GDBusConnection> loginBus_;
  guint sleepSubscription_ = 0;
  linux_backend::GObjectPtr<GDBusConnection> bus_;
  bool busTried_ = false;
  guint actionSubscription_ = 0;
  guint closedSubscription_ = 0;
  guint tokenSubscription_ = 0;
  std::map<std::uint32_t, std::string> tokens_;  // ActivationToken, until its ActionInvoked
  // Whether the server reads bodies as markup; unknown until it said, and again after it changed.
  std::optional<bool> bodyMarkup_;
  bool capabilitiesAsked_ = false;
  std::vector<UniqueFunction<void()>> afterCapabilities_;
  // Keys with a Notify under way, each with the newest request waiting behind it.
  std::map<std::string, std::optional<Queued>> sending_;
  std::vector<linux_backend::PendingNotification> pending_;
  std::map<std::uint32_t, Shown> shown_;
  std::optional<linux_backend::ShownStore> shownStore_;
  guint serverWatch_ = 0;
  std::optional<linux_backend::NotificationServerIdentity> server_;
  // Shown by earlier processes on the current server, not yet seen closed.
  std::vector<linux_backend::ShownNotification> earlier_;
  bool earlierRead_ = false;
  bool closeEarlierWhenKnown_ = false;
  guint shownSaveSource_ = 0;
  // Outlives the center's asynchronous calls: they hold it weakly.
  std::shared_ptr<DesktopNotificationCenter*> alive_;
};

// Text for a server that reads markup: "&", "<" and ">" as entities, so it shows as written.
std::string markupEscaped(std::string_view text);

// GNOME's per-app notification switch for `applicationId`: nothing where the schema is missing.
std::optional<bool> desktopNotificationSwitch(const std::string& applicationId);

}  // namespace qlm::gtk
