#include "portal/platform/linux/gtk/desktop_notifications.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qlm::gtk {

namespace {
constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
constexpr const char* serverInterface = "org.freedesktop.Notifications";
constexpr const char* domainOfServer = "QLMNotificationServer";

std::int64_t wallNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

NotificationRequest requestOf(const linux_backend::PendingNotification& entry) {
  return {entry.identifier, entry.content, std::nullopt, {}};
}

// GNOME keys a desktop id's settings by the id in lower case, dots as dashes.
std::string gnomeSettingsPath(const std::string& applicationId) {
  // For example, org.Example.App gives
  // /org/gnome/desktop/notifications/application/org-example-app/.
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

// Returns none when the desktop has no such switch, which callers must keep apart from "off". The
// schema and its key are looked up first because GSettings aborts the program when asked for a
// schema or key that is not installed.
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

// alive_ is a shared cell that holds this object's address. Timers and bus replies keep only a
// weak pointer to it and check both the cell and the address, so one that runs after destruction
// finds nothing to call. Without a store path nothing is kept across runs.
DesktopNotificationCenter::DesktopNotificationCenter(DesktopNotificationOptions options, DefaultsStore& defaults,
                                                     ErrorLog& log)
    : options_(std::move(options)),
      defaults_(defaults),
      log_(log),
      userTimers_(options_.applicationId, log),
      alive_(std::make_shared<DesktopNotificationCenter*>(this)) {
  if (options_.storePath) store_.emplace(*options_.storePath);
}

DesktopNotificationCenter::~DesktopNotificationCenter() {
  if (saveSource_ != 0) {
    g_source_remove(saveSource_);
    saveNow();
  }
  *alive_ = nullptr;
  for (const auto& [identifier, source] : timers_) g_source_remove(source);
  if (bus_) {
    if (actionSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), actionSubscription_);
    if (closedSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), closedSubscription_);
    if (ownerSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), ownerSubscription_);
  }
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
  // Another server may read markup differently: ask the new one again.
  ownerSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      serverName, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
        static_cast<DesktopNotificationCenter*>(data)->bodyMarkup_.reset();
      },
      this, nullptr);
  return bus_.get();
}

void DesktopNotificationCenter::setDelegate(std::weak_ptr<NotificationCenterDelegate> delegate) {
  delegate_ = std::move(delegate);
  // Stored notifications wait for the first delegate, so that a click on one of them has someone
  // to go to. Later delegates only replace the receiver and do not read the store again.
  if (!started_) {
    started_ = true;
    deliverDue();
  }
}

void DesktopNotificationCenter::getAuthorization(Once<NotificationAuthorization> done) {
  // Only a switch that is known to be off denies. A desktop without the switch gives none, which
  // is not equal to false, and the recorded question then decides between authorized and
  // notDetermined.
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
  // A scheduled request replaces a waiting one with the same identifier. Taking the old one out
  // first also means that it does not count against the limit checked below.
  disarm(request.identifier);
  // A negative delay counts as zero. The due time is kept as wall-clock milliseconds, so it still
  // means the same moment after a restart: 2.5 seconds becomes now plus 2500.
  const double delay = std::max(0.0, *request.triggerSeconds);
  linux_backend::PendingNotification entry{request.identifier, request.content,
                                           wallNowMs() + static_cast<std::int64_t>(std::llround(delay * 1000.0))};
  if (!linux_backend::isStoredIdentifier(entry.identifier) ||
      pending_.size() >= linux_backend::pendingStoreMaxEntries) {
    return done(NotificationError{"QLMNotificationRequest", 1});
  }
  pending_.push_back(entry);
  arm(entry);
  save();
  // The user timer is started with the identifier and due time, the same pair that later goes to
  // stop, so an entry's dueMs must not change while it is pending.
  if (options_.deliverCommand) userTimers_.start(bus(), *options_.deliverCommand, entry.identifier, entry.dueMs);
  done(std::nullopt);
}

// An entry that is already due gets a delay of zero and fires from the main loop, not inside this
// call. The Fire record belongs to the source: GLib runs the destroy function both after firing
// and when the source is removed early, so it is freed once either way.
void DesktopNotificationCenter::arm(const linux_backend::PendingNotification& entry) {
  const auto delayMs = std::max<std::int64_t>(0, entry.dueMs - wallNowMs());
  struct Fire {
    std::weak_ptr<DesktopNotificationCenter*> center;
    std::string identifier;
  };
  auto* fire = new Fire{alive_, entry.identifier};
  timers_[entry.identifier] = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::min<std::int64_t>(delayMs, G_MAXUINT)),
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<Fire*>(data);
        if (auto alive = self->center.lock(); alive && *alive) (*alive)->fire(self->identifier);
        return G_SOURCE_REMOVE;
      },
      fire, +[](gpointer data) { delete static_cast<Fire*>(data); });
}

void DesktopNotificationCenter::fire(const std::string& identifier) {
  // The source is just running and ends itself by returning G_SOURCE_REMOVE. Its id is forgotten
  // first, so that nothing tries to remove it a second time.
  timers_.erase(identifier);
  auto found =
      std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.identifier == identifier; });
  if (found == pending_.end()) return;
  // Copied out, because the erase on the next line destroys the entry that show still needs.
  const auto request = requestOf(*found);
  pending_.erase(found);
  // Out of the store before it shows: a crash now can lose it, never show it twice.
  saveNow();
  show(request, Once<std::optional<NotificationError>>(
                    [&log = log_](std::optional<NotificationError> error) {
                      if (error) {
                        log.writeLine("[qlm] scheduled notification not shown (" + error->domain + " " +
                                      std::to_string(error->code) + ")");
                      }
                    },
                    std::nullopt));
}

void DesktopNotificationCenter::disarm(const std::string& identifier) {
  // The GLib source has to go together with its map entry; a source left behind would fire for
  // whatever entry next uses this identifier.
  if (auto timer = timers_.find(identifier); timer != timers_.end()) {
    g_source_remove(timer->second);
    timers_.erase(timer);
  }
  std::erase_if(pending_, [&](const auto& entry) {
    if (entry.identifier != identifier) return false;
    userTimers_.stop(bus(), entry.identifier, entry.dueMs);
    return true;
  });
}

// Sorts stored entries three ways: one already pending here is skipped, since this run's version
// is newer; a future one is armed again; a past one is shown if it is no older than
// missedNotificationMaxAgeMs and dropped otherwise.
void DesktopNotificationCenter::deliverDue() {
  if (!store_) return;
  const auto now = wallNowMs();
  bool changed = false;
  std::vector<NotificationRequest> missed;
  for (auto& entry : store_->read()) {
    const bool known = std::any_of(pending_.begin(), pending_.end(),
                                   [&](const auto& kept) { return kept.identifier == entry.identifier; });
    if (known) continue;
    if (entry.dueMs > now) {
      pending_.push_back(entry);
      arm(entry);
      continue;
    }
    changed = true;  // shown now or too old: either way it leaves the store, so never twice
    if (now - entry.dueMs <= missedNotificationMaxAgeMs) missed.push_back(requestOf(entry));
  }
  // Written before anything is shown, for the same reason as in fire. With no past entry the store
  // already holds what it should, and the write is skipped.
  if (changed) saveNow();
  for (const auto& request : missed) {
    show(request, Once<std::optional<NotificationError>>([](std::optional<NotificationError>) {}, std::nullopt));
  }
}

// Gathers changes into one write: the first call queues an idle source, and calls made before it
// runs return at once because saveSource_ is set. The write takes pending_ as it is by then, so
// ten adds in a row cost one write with all ten.
void DesktopNotificationCenter::save() {
  if (!store_ || saveSource_ != 0) return;
  saveSource_ = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      +[](gpointer data) -> gboolean {
        auto* alive = static_cast<std::weak_ptr<DesktopNotificationCenter*>*>(data);
        if (auto center = alive->lock(); center && *center) {
          (*center)->saveSource_ = 0;
          (*center)->saveNow();
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<DesktopNotificationCenter*>(alive_),
      +[](gpointer data) { delete static_cast<std::weak_ptr<DesktopNotificationCenter*>*>(data); });
}

// Replaces the store's content with the whole of pending_. Entries read from the store must
// therefore be in pending_ before this runs, or they are lost.
void DesktopNotificationCenter::saveNow() {
  if (store_) store_->write(pending_);
}

void DesktopNotificationCenter::removeAllPendingRequests() {
  for (const auto& [identifier, source] : timers_) g_source_remove(source);
  timers_.clear();
  for (const auto& entry : pending_) userTimers_.stop(bus(), entry.identifier, entry.dueMs);
  // Entries of the store not yet read (a deliver-only run) go too.
  const bool hadAny = !pending_.empty();
  pending_.clear();
  // pending_ is empty by now, so this save empties the store. An existing file is reason enough to
  // write, even when this run had nothing pending.
  if (hadAny || (store_ && std::filesystem::exists(store_->path()))) save();
}

void DesktopNotificationCenter::removeAllDeliveredNotifications() {
  auto* connection = bus();
  if (connection) {
    for (const auto& [id, shown] : shown_) {
      g_dbus_connection_call(connection, serverName, serverPath, serverInterface, "CloseNotification",
                             g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr,
                             nullptr);
    }
  }
  shown_.clear();
  // Nothing waiting behind a Notify under way is shown any more.
  for (auto& [key, next] : sending_) next.reset();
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
  // The option goes before the environment. With neither, the list is empty and counts as an
  // unknown desktop, so the first installed settings program is used.
  const std::string desktops = options_.currentDesktops.value_or(running ? running : "");
  const auto command =
      linux_backend::notificationSettingsCommand(desktops, options_.findProgram ? options_.findProgram : onPath);
  if (!command) {
    log_.writeLine("[qlm] no notification settings program on this desktop");
    return false;
  }
  // A fixed argument list, never a shell: nothing of it comes from outside.
  std::vector<const gchar*> argv;
  // The array only borrows the strings of command, which must stay alive until the spawn returns;
  // the null pushed last marks the end for GLib.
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
  // The type is checked before unpacking, since g_variant_get requires a format that matches the
  // value. The action text is borrowed from parameters, and actionInvoked receives its own copy.
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    self->actionInvoked(id, action);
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
  // The entry is copied and erased before any callback runs. A close signal that follows the click
  // then finds no entry, so nothingShown is not called a second time for it.
  const Shown shown = found->second;
  shown_.erase(found);
  if (auto delegate = delegate_.lock()) {
    NotificationResponse response{action == "default", shown.identifier, shown.userInfoKey, shown.userInfoValue};
    delegate->didReceiveNotificationResponse(response, Once<>([] {}));
  }
  // The click is announced before nothingShown, so a handler that ends the program once nothing is
  // left still lets the click be dealt with first.
  if (clicked) clicked();
  if (shown_.empty() && nothingShown) nothingShown();
}

void DesktopNotificationCenter::closed(std::uint32_t id) {
  // An id that is not in shown_ belongs to another program or was already handled by a click or a
  // removal, and must not set off nothingShown.
  if (shown_.erase(id) == 0) return;
  if (shown_.empty() && nothingShown) nothingShown();
}

}  // namespace qlm::gtk
