#include "portal/platform/linux/desktop/desktop_notifications.hpp"
#include "portal/platform/linux/toolkit/portal_gtk_application.hpp"

#include "portal/platform/linux/desktop/late_delivery.hpp"

#include <cstring>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <set>

namespace qlm::gtk {

namespace {
constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
constexpr const char* serverInterface = "org.freedesktop.Notifications";
constexpr const char* domainOfServer = "QLMNotificationServer";

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";

std::int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

using Alive = std::weak_ptr<DesktopNotificationCenter*>;
DesktopNotificationCenter* living(gpointer data) {
  auto center = static_cast<Alive*>(data)->lock();
  return center ? *center : nullptr;
}
void dropAlive(gpointer data) { delete static_cast<Alive*>(data); }

NotificationRequest requestOf(const linux_backend::PendingNotification& entry) {
  return {entry.identifier, entry.content, std::nullopt, {}};
}

// GNOME keys a desktop id's settings by the id in lower case, dots as dashes.
std::string gnomeSettingsPath(const std::string& applicationId) {
  std::string id;
  for (char c : applicationId) id.push_back(c == '.' ? '-' : static_cast<char>(g_ascii_tolower(c)));
  return "/org/gnome/desktop/notifications/application/" + id + "/";
}
}  // namespace

std::string markupEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::optional<bool> desktopNotificationSwitch(const std::string& applicationId) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications.application", TRUE);
  if (!schema) return std::nullopt;
  const bool hasKey = g_settings_schema_has_key(schema, "enable");
  g_settings_schema_unref(schema);
  if (!hasKey) return std::nullopt;
  auto settings = linux_backend::GObjectPtr<GSettings>::adopt(g_settings_new_with_path(
      "org.gnome.desktop.notifications.application", gnomeSettingsPath(applicationId).c_str()));
  return g_settings_get_boolean(settings.get(), "enable") != FALSE;
}

DesktopNotificationCenter::DesktopNotificationCenter(DesktopNotificationOptions options, DefaultsStore& defaults,
                                                     ErrorLog& log)
    : options_(std::move(options)),
      defaults_(defaults),
      log_(log),
      userTimers_(options_.applicationId, log),
      alive_(std::make_shared<DesktopNotificationCenter*>(this)) {
  if (options_.storePath) store_.emplace(*options_.storePath);
  if (options_.shownStorePath) shownStore_.emplace(*options_.shownStorePath);
}

DesktopNotificationCenter::~DesktopNotificationCenter() {
  if (saveSource_ != 0) {
    g_source_remove(saveSource_);
    flush(true);
  }
  if (shownSaveSource_ != 0) {
    g_source_remove(shownSaveSource_);
    saveShownNow();
  }
  *alive_ = nullptr;
  if (clockSource_ != 0) g_source_remove(clockSource_);
  if (clockFd_ >= 0) ::close(clockFd_);
  if (loginBus_ && sleepSubscription_) g_dbus_connection_signal_unsubscribe(loginBus_.get(), sleepSubscription_);
  if (bus_) {
    if (serverWatch_) g_bus_unwatch_name(serverWatch_);
    if (actionSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), actionSubscription_);
    if (closedSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), closedSubscription_);
    if (tokenSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), tokenSubscription_);
    // The service manager's last calls leave before the process does.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  }
}

std::int64_t DesktopNotificationCenter::wallNowMs() const {
  return options_.wallClock ? options_.wallClock() : systemNowMs();
}

GDBusConnection* DesktopNotificationCenter::bus() {
  if (busTried_) return bus_.get();
  busTried_ = true;
  GError* error = nullptr;
  bus_ = linux_backend::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus_) {
    log_.writeLine("[qlm] no session bus for notifications (" + std::string(g_quark_to_string(error->domain)) + " " +
                   std::to_string(error->code) + ")");
    g_error_free(error);
    return nullptr;
  }
  actionSubscription_ =
      g_dbus_connection_signal_subscribe(bus_.get(), serverName, serverInterface, "ActionInvoked", serverPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, this, nullptr);
  closedSubscription_ =
      g_dbus_connection_signal_subscribe(bus_.get(), serverName, serverInterface, "NotificationClosed", serverPath,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, this, nullptr);
  // Sent just before ActionInvoked by servers that hand on the desktop's
  // permission to bring a window forward (on Wayland, xdg-activation).
  tokenSubscription_ =
      g_dbus_connection_signal_subscribe(bus_.get(), serverName, serverInterface, "ActivationToken", serverPath,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, this, nullptr);
  // Who serves the name now: an id is only meaningful to that connection.
  serverWatch_ = g_bus_watch_name_on_connection(
      bus_.get(), serverName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        if (auto* self = living(data)) self->serverAppeared(owner);
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        if (auto* self = living(data)) self->serverVanished();
      },
      new Alive(alive_), &dropAlive);
  return bus_.get();
}

void DesktopNotificationCenter::setDelegate(std::weak_ptr<NotificationCenterDelegate> delegate) {
  delegate_ = std::move(delegate);
  if (!started_) {
    started_ = true;
    deliverDue();
  }
}

void DesktopNotificationCenter::getAuthorization(Once<NotificationAuthorization> done) {
  if (desktopNotificationSwitch(options_.applicationId) == std::optional<bool>(false)) {
    return done(NotificationAuthorization::denied);
  }
  const auto stored = defaults_.dictionaryRepresentation();
  auto asked = stored.find(std::string(notificationsAskedKey));
  const bool hasAsked = asked != stored.end() && asked->second == PlistValue(true);
  done(hasAsked ? NotificationAuthorization::authorized : NotificationAuthorization::notDetermined);
}

void DesktopNotificationCenter::requestAuthorization(Once<> done) {
  // No system question exists: asking is recorded, and the desktop's switch still rules.
  defaults_.set(std::string(notificationsAskedKey), PlistValue(true));
  done();
}

void DesktopNotificationCenter::add(const NotificationRequest& request, Once<std::optional<NotificationError>> done) {
  if (!request.triggerSeconds) return show(request, std::move(done));
  readStoreOnce();
  std::erase_if(pending_, [&](const auto& entry) { return entry.identifier == request.identifier; });
  const double delay = std::max(0.0, *request.triggerSeconds);
  linux_backend::PendingNotification entry{request.identifier, request.content,
                                           wallNowMs() + static_cast<std::int64_t>(std::llround(delay * 1000.0))};
  if (!linux_backend::isStoredIdentifier(entry.identifier) ||
      pending_.size() >= linux_backend::pendingStoreMaxEntries) {
    return done(NotificationError{"QLMNotificationRequest", 1});
  }
  pending_.push_back(entry);
  rearm();
  save();
  done(std::nullopt);
}

void DesktopNotificationCenter::readStoreOnce() {
  if (storeRead_) return;
  storeRead_ = true;
  if (!store_) return;
  for (auto& entry : store_->read()) {
    const bool known = std::any_of(pending_.begin(), pending_.end(),
                                   [&](const auto& kept) { return kept.identifier == entry.identifier; });
    if (!known) pending_.push_back(std::move(entry));
  }
}

void DesktopNotificationCenter::rearm() {
  if (clockFd_ < 0) {
    clockFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd_ < 0) {
      log_.writeLine("[qlm] no wall-clock timer (errno " + std::to_string(errno) + ")");
      return;
    }
    clockSource_ =
        g_unix_fd_add_full(G_PRIORITY_DEFAULT, clockFd_, G_IO_IN, &clockFired, new Alive(alive_), &dropAlive);
  }
  itimerspec when{};
  int flags = 0;
  if (!pending_.empty()) {
    auto earliest = pending_.front().dueMs;
    for (const auto& entry : pending_) earliest = std::min(earliest, entry.dueMs);
    // The system's clock, also when a test moves ours.
    const std::int64_t atMs = std::max<std::int64_t>(1, earliest - wallNowMs() + systemNowMs());
    when.it_value.tv_sec = static_cast<time_t>(atMs / 1000);
    when.it_value.tv_nsec = static_cast<long>(atMs % 1000) * 1000000L;
    // Absolute wall-clock time: a sleep does not delay it, and setting the clock wakes us to look again.
    flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
  }
  if (timerfd_settime(clockFd_, flags, &when, nullptr) != 0) {
    log_.writeLine("[qlm] wall-clock timer not set (errno " + std::to_string(errno) + ")");
  }
}

gboolean DesktopNotificationCenter::clockFired(gint fd, GIOCondition, gpointer data) {
  std::uint64_t expirations = 0;
  const auto got = ::read(fd, &expirations, sizeof expirations);
  // ECANCELED: the clock was set; EAGAIN: re-armed meanwhile.
  if (got < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
  if (auto* self = living(data)) self->deliverDue();
  return G_SOURCE_CONTINUE;
}

void DesktopNotificationCenter::watchSleep() {
  g_bus_get(
      options_.loginBus, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto connection = linux_backend::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
        auto* self = living(data);
        dropAlive(data);
        if (!self || !connection) return;  // no system bus (a container): the clock's own timer still holds
        self->loginBus_ = std::move(connection);
        // The sender is logind's well-known name: GDBus follows its owner.
        self->sleepSubscription_ = g_dbus_connection_signal_subscribe(
            self->loginBus_.get(), logindName, logindManager, "PrepareForSleep", logindPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* values,
                gpointer center) {
              if (!g_variant_is_of_type(values, G_VARIANT_TYPE("(b)"))) return;
              gboolean sleeping = TRUE;
              g_variant_get(values, "(b)", &sleeping);
              if (!sleeping) static_cast<DesktopNotificationCenter*>(center)->deliverDue();
            },
            self, nullptr);
      },
      new Alive(alive_));
}

void DesktopNotificationCenter::deliverDue() {
  if (!sleepWatched_) {
    sleepWatched_ = true;
    watchSleep();
  }
  const bool firstLook = !storeRead_;
  readStoreOnce();
  const auto now = wallNowMs();
  std::vector<linux_backend::PendingNotification> due;
  std::erase_if(pending_, [&](const auto& entry) {
    if (entry.dueMs > now) return false;
    due.push_back(entry);
    return true;
  });
  if (!due.empty()) {
    // Out of the store before it shows: a crash now can lose it, never show it twice.
    saveNow();
  }
  // The timer follows: at the first look it is also brought in line with the store.
  if (!due.empty() || (firstLook && options_.deliverCommand)) save();
  rearm();
  std::size_t dropped = 0;
  for (const auto& entry : due) {
    auto request = requestOf(entry);
    switch (linux_backend::dueAction(entry.dueMs, now)) {
      case linux_backend::DueAction::drop: ++dropped; continue;
      case linux_backend::DueAction::showLate:
        request.content.body = linux_backend::lateBody(request.content.body, entry.dueMs, now);
        break;
      case linux_backend::DueAction::show:
      case linux_backend::DueAction::wait: break;
    }
    show(request, Once<std::optional<NotificationError>>(
                      [&log = log_](std::optional<NotificationError> error) {
                        if (error) {
                          log.writeLine("[qlm] scheduled notification not shown (" + error->domain + " " +
                                        std::to_string(error->code) + ")");
                        }
                      },
                      std::nullopt));
  }
  if (dropped > 0) log_.writeLine("[qlm] " + std::to_string(dropped) + " notifications more than a day late dropped");
}

void DesktopNotificationCenter::save() {
  if (saveSource_ != 0) return;
  // The first change goes at the end of this turn; a burst after it waits for the interval.
  const gint64 sinceMs = (g_get_monotonic_time() - lastSaveUs_) / 1000;
  const bool recent = lastSaveUs_ != 0 && sinceMs < scheduleRewriteIntervalMs;
  auto run = +[](gpointer data) -> gboolean {
    if (auto* self = living(data)) {
      self->saveSource_ = 0;
      self->flush();
    }
    return G_SOURCE_REMOVE;
  };
  saveSource_ = recent ? g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(scheduleRewriteIntervalMs - sinceMs),
                                            run, new Alive(alive_), &dropAlive)
                       : g_idle_add_full(G_PRIORITY_HIGH_IDLE, run, new Alive(alive_), &dropAlive);
}

void DesktopNotificationCenter::flush(bool quitting) {
  lastSaveUs_ = g_get_monotonic_time();
  saveNow();
  syncUserTimer(quitting);
}

void DesktopNotificationCenter::saveNow() {
  if (store_) store_->write(pending_);
}

void DesktopNotificationCenter::syncUserTimer(bool quitting) {
  if (!options_.deliverCommand) return;
  std::set<std::int64_t> seconds;
  for (const auto& entry : pending_) seconds.insert((entry.dueMs + 999) / 1000 * 1000);
  userTimers_.set(bus(), *options_.deliverCommand, std::vector<std::int64_t>(seconds.begin(), seconds.end()), quitting);
}

void DesktopNotificationCenter::removeAllPendingRequests() {
  // Entries of the store not yet read (a deliver-only run) go too.
  storeRead_ = true;
  const bool hadAny = !pending_.empty();
  pending_.clear();
  rearm();
  if (hadAny || (store_ && std::filesystem::exists(store_->path())) || options_.deliverCommand) save();
}

void DesktopNotificationCenter::removeAllDeliveredNotifications() {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, shown] : shown_) ids.push_back(id);
  shown_.clear();
  // Nothing waiting behind a Notify under way is shown any more.
  for (auto& [key, next] : sending_) next.reset();
  if (server_) {
    for (const auto& entry : earlier_) ids.push_back(entry.id);
    earlier_.clear();
  } else {
    // Until the server is known, what earlier processes showed cannot be told apart.
    closeEarlierWhenKnown_ = true;
  }
  closeIds(ids);
  saveShown();
}

void DesktopNotificationCenter::closeIds(const std::vector<std::uint32_t>& ids) {
  auto* connection = bus();
  if (!connection) return;
  for (const auto id : ids) {
    g_dbus_connection_call(connection, serverName, serverPath, serverInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
  }
}

void DesktopNotificationCenter::serverAppeared(const std::string& owner) {
  // Another server may read markup differently: ask the new one again.
  bodyMarkup_.reset();
  auto* connection = bus_.get();
  struct Asked {
    Alive center;
    std::string bus;
    std::string owner;
  };
  g_dbus_connection_call(
      connection, owner.c_str(), serverPath, serverInterface, "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        auto center = asked->center.lock();
        if (!reply || !center || !*center) {
          if (reply) g_variant_unref(reply);
          return;
        }
        const char* name = nullptr;
        const char* vendor = nullptr;
        const char* version = nullptr;
        const char* protocolVersion = nullptr;
        g_variant_get(reply, "(&s&s&s&s)", &name, &vendor, &version, &protocolVersion);
        (*center)->knowServer({asked->bus, asked->owner, name, vendor, version});
        g_variant_unref(reply);
      },
      new Asked{alive_, g_dbus_connection_get_guid(connection) ? g_dbus_connection_get_guid(connection) : "", owner});
}

void DesktopNotificationCenter::serverVanished() {
  // The server is gone, and with it what it showed.
  server_.reset();
  bodyMarkup_.reset();
  shown_.clear();
  earlier_.clear();
  earlierRead_ = true;
  closeEarlierWhenKnown_ = false;
  saveShown();
}

void DesktopNotificationCenter::knowServer(linux_backend::NotificationServerIdentity server) {
  server_ = std::move(server);
  if (!earlierRead_) {
    earlierRead_ = true;
    if (shownStore_) earlier_ = shownStore_->read();
  }
  // Ids of another server or bus would close someone else's notification.
  std::erase_if(earlier_, [&](const auto& entry) { return !(entry.server == *server_) || shown_.contains(entry.id); });
  if (closeEarlierWhenKnown_) {
    closeEarlierWhenKnown_ = false;
    std::vector<std::uint32_t> ids;
    for (const auto& entry : earlier_) ids.push_back(entry.id);
    earlier_.clear();
    closeIds(ids);
  }
  saveShown();
}

void DesktopNotificationCenter::saveShown() {
  if (!shownStore_ || shownSaveSource_ != 0) return;
  shownSaveSource_ = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      +[](gpointer data) -> gboolean {
        if (auto* self = living(data)) {
          self->shownSaveSource_ = 0;
          self->saveShownNow();
        }
        return G_SOURCE_REMOVE;
      },
      new Alive(alive_), &dropAlive);
}

void DesktopNotificationCenter::saveShownNow() {
  // Written once the server is known; a vanished server leaves nothing to close.
  if (!shownStore_ || (!server_ && !earlierRead_)) return;
  std::vector<linux_backend::ShownNotification> kept = earlier_;
  if (server_) {
    for (const auto& [id, shown] : shown_) kept.push_back({id, shown.identifier, *server_});
  }
  if (kept.size() > linux_backend::shownStoreMaxEntries) {
    kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(linux_backend::shownStoreMaxEntries));
  }
  shownStore_->write(kept);
}

bool DesktopNotificationCenter::openNotificationSettings() {
  const linux_backend::ProgramFinder onPath = [](std::string_view program) -> std::optional<std::string> {
    gchar* found = g_find_program_in_path(std::string(program).c_str());
    if (!found) return std::nullopt;
    std::string path(found);
    g_free(found);
    return path;
  };
  const char* running = g_getenv("XDG_CURRENT_DESKTOP");
  const std::string desktops = options_.currentDesktops.value_or(running ? running : "");
  const auto command =
      linux_backend::notificationSettingsCommand(desktops, options_.findProgram ? options_.findProgram : onPath);
  if (!command) {
    log_.writeLine("[qlm] no notification settings program on this desktop");
    return false;
  }
  // A fixed argument list, never a shell: nothing of it comes from outside.
  std::vector<const gchar*> argv;
  for (const auto& each : *command) argv.push_back(each.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  const gboolean started = g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                                         nullptr, nullptr, &error);
  if (error) {
    log_.writeLine("[qlm] notification settings not opened (" + std::string(g_quark_to_string(error->domain)) + " " +
                   std::to_string(error->code) + ")");
    g_error_free(error);
  }
  return started == TRUE;
}

std::optional<std::uint32_t> DesktopNotificationCenter::shownIdFor(const NotificationRequest& request) const {
  for (const auto& [id, shown] : shown_) {
    if (shown.identifier == request.identifier) return id;
    if (!request.replaceKey.empty() && shown.replaceKey == request.replaceKey) return id;
  }
  return std::nullopt;
}

namespace {
std::string sendingKey(const NotificationRequest& request) {
  return request.replaceKey.empty() ? "id " + request.identifier : "key " + request.replaceKey;
}
}  // namespace

void DesktopNotificationCenter::show(const NotificationRequest& request, Once<std::optional<NotificationError>> done) {
  auto* connection = bus();
  if (!connection) return done(NotificationError{domainOfServer, 1});
  const auto key = sendingKey(request);
  if (auto busy = sending_.find(key); busy != sending_.end()) {
    // Replaced before it was shown: answered as shown, and the newest waits,
    // keeping a sound the replaced one would have played.
    auto newest = request;
    newest.content.sound = newest.content.sound || (busy->second && busy->second->request.content.sound);
    busy->second = Queued{std::move(newest), std::move(done)};
    return;
  }
  sending_.emplace(key, std::nullopt);
  withCapabilities(connection, [this, request, done = std::move(done)]() mutable { send(request, std::move(done)); });
}

void DesktopNotificationCenter::sent(const std::string& key) {
  auto found = sending_.find(key);
  if (found == sending_.end()) return;
  auto next = std::move(found->second);
  sending_.erase(found);
  if (next) show(next->request, std::move(next->done));
}

void DesktopNotificationCenter::withCapabilities(GDBusConnection* connection, UniqueFunction<void()> then) {
  if (bodyMarkup_) return then();
  afterCapabilities_.push_back(std::move(then));
  if (capabilitiesAsked_) return;
  capabilitiesAsked_ = true;
  g_dbus_connection_call(
      connection, serverName, serverPath, serverInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<DesktopNotificationCenter*>> alive(
            static_cast<std::weak_ptr<DesktopNotificationCenter*>*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // A server that does not say is taken to read markup: escaped text is never a link.
        bool markup = true;
        if (reply) {
          GVariant* capabilities = g_variant_get_child_value(reply, 0);
          gsize count = 0;
          const gchar** names = g_variant_get_strv(capabilities, &count);
          markup = false;
          for (gsize i = 0; i < count; ++i) markup = markup || g_strcmp0(names[i], "body-markup") == 0;
          g_free(names);
          g_variant_unref(capabilities);
          g_variant_unref(reply);
        }
        auto center = alive->lock();
        if (!center || !*center) return;
        auto* self = *center;
        self->bodyMarkup_ = markup;
        self->capabilitiesAsked_ = false;
        auto waiting = std::move(self->afterCapabilities_);
        self->afterCapabilities_.clear();
        for (auto& each : waiting) each();
      },
      new std::weak_ptr<DesktopNotificationCenter*>(alive_));
}

void DesktopNotificationCenter::send(const NotificationRequest& request, Once<std::optional<NotificationError>> done) {
  auto* connection = bus();
  const auto key = sendingKey(request);
  if (!connection) {
    done(NotificationError{domainOfServer, 1});
    return sent(key);
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(options_.applicationId.c_str()));
  if (request.content.sound) {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
  } else {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  // The same identifier or replace key replaces the one shown.
  const std::uint32_t replaces = shownIdFor(request).value_or(0);
  const char* appName = g_get_application_name();
  // The summary is plain text to every server; the body may be read as markup.
  const std::string body = bodyMarkup_.value_or(true) ? markupEscaped(request.content.body) : request.content.body;
  struct Call {
    std::weak_ptr<DesktopNotificationCenter*> center;
    Shown shown;
    std::uint32_t replaces;
    std::string key;
    Once<std::optional<NotificationError>> done;
  };
  auto* call =
      new Call{alive_,
               {request.identifier, request.content.userInfoKey, request.content.userInfoValue, request.replaceKey},
               replaces,
               key,
               std::move(done)};
  g_dbus_connection_call(
      connection, serverName, serverPath, serverInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", appName ? appName : "", replaces, options_.applicationId.c_str(),
                    request.content.title.c_str(), body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> answer(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        std::optional<NotificationError> failure;
        std::uint32_t id = 0;
        if (!reply) {
          // The error's code only: its message may repeat what was sent.
          failure = NotificationError{domainOfServer, error->code};
          g_error_free(error);
        } else {
          g_variant_get(reply, "(u)", &id);
          g_variant_unref(reply);
        }
        if (auto alive = answer->center.lock(); alive && *alive) {
          auto* self = *alive;
          if (!failure) {
            if (answer->replaces != 0 && answer->replaces != id) self->shown_.erase(answer->replaces);
            self->shown_[id] = std::move(answer->shown);
            self->saveShown();
          }
          // The newest request of the key goes next, replacing this one.
          self->sent(answer->key);
        }
        answer->done(failure);
      },
      call);
}

void DesktopNotificationCenter::onSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                         GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotificationCenter*>(data);
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    self->actionInvoked(id, action);
  } else if (g_strcmp0(signal, "ActivationToken") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    // Only for ours, and one at a time: a later token replaces the earlier.
    if (self->shown_.count(id) != 0 && activationIdUsable(token)) self->tokens_[id] = token;
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0;
    std::uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self->closed(id);
  }
}

void DesktopNotificationCenter::actionInvoked(std::uint32_t id, const std::string& action) {
  // Only notifications this process showed; ids of other programs are not ours.
  auto found = shown_.find(id);
  if (found == shown_.end()) return;
  const Shown shown = found->second;
  shown_.erase(found);
  saveShown();
  if (auto token = tokens_.find(id); token != tokens_.end()) {
    const std::string value = token->second;
    tokens_.erase(token);
    if (activationToken) activationToken(value);
  }
  if (auto delegate = delegate_.lock()) {
    NotificationResponse response{action == "default", shown.identifier, shown.userInfoKey, shown.userInfoValue};
    delegate->didReceiveNotificationResponse(response, Once<>([] {}));
  }
  if (clicked) clicked();
  if (shown_.empty() && nothingShown) nothingShown();
}

void DesktopNotificationCenter::closed(std::uint32_t id) {
  tokens_.erase(id);
  if (std::erase_if(earlier_, [&](const auto& entry) { return entry.id == id; }) > 0) saveShown();
  if (shown_.erase(id) == 0) return;
  saveShown();
  if (shown_.empty() && nothingShown) nothingShown();
}

}  // namespace qlm::gtk
