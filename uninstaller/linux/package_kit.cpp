#include "uninstaller/linux/package_kit.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <optional>

namespace qlm {
namespace {

constexpr const char* service = "org.freedesktop.PackageKit";
constexpr const char* transactionInterface = "org.freedesktop.PackageKit.Transaction";
constexpr guint32 exitSuccess = 1;           // PK_EXIT_ENUM_SUCCESS
constexpr guint64 filterInstalled = 1 << 2;  // PK_FILTER_ENUM_INSTALLED
// After Cancel, how long PackageKit may take to end the transaction (a
// removal already under way in dpkg finishes first).
constexpr guint cancelGraceSeconds = 30;

struct TransactionState {
  std::vector<std::string> packageIds;
  bool finished = false;
  guint32 exit = 0;
  std::optional<guint32> error;  // the ErrorCode signal's code
};

void onTransactionSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                         GVariant* parameters, gpointer data) {
  auto& state = *static_cast<TransactionState*>(data);
  if (g_str_equal(signal, "Package") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uss)"))) {
    const gchar* id = nullptr;
    g_variant_get(parameters, "(u&s&s)", nullptr, &id, nullptr);
    state.packageIds.emplace_back(id);
  } else if (g_str_equal(signal, "ErrorCode") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 code = 0;
    g_variant_get(parameters, "(u&s)", &code, nullptr);
    state.error = code;
  } else if (g_str_equal(signal, "Finished") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &state.exit, nullptr);
    state.finished = true;
  }
}

gboolean onLimit(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

bool call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* parameters,
          GVariant** reply = nullptr, gint timeoutMs = 30000) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (answer == nullptr) return false;
  if (reply != nullptr) {
    *reply = answer;
  } else {
    g_variant_unref(answer);
  }
  return true;
}

// Runs the context until the transaction finishes or `seconds` pass.
bool waitForFinished(GMainContext* context, const TransactionState& state, guint seconds) {
  bool late = false;
  GSource* timer = g_timeout_source_new_seconds(seconds);
  g_source_set_callback(timer, onLimit, &late, nullptr);
  g_source_attach(timer, context);
  while (!state.finished && !late) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return state.finished;
}

// One transaction: created, its signals followed (only from PackageKit's
// own connection), `method` called, then waited for until it finishes. One
// still running at `limit` is cancelled: left alone, it would go on (a
// password typed later, a package lock released) and remove the package
// after the report said it stays.
std::optional<TransactionState> runTransaction(GDBusConnection* bus, const char* method, GVariant* parameters,
                                               std::chrono::seconds limit) {
  g_variant_ref_sink(parameters);
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  std::optional<TransactionState> result;
  TransactionState state;
  GVariant* created = nullptr;
  if (call(bus, "/org/freedesktop/PackageKit", service, "CreateTransaction", nullptr, &created) &&
      g_variant_is_of_type(created, G_VARIANT_TYPE("(o)"))) {
    const gchar* path = nullptr;
    g_variant_get(created, "(&o)", &path);
    const guint subscription =
        g_dbus_connection_signal_subscribe(bus, service, transactionInterface, nullptr, path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onTransactionSignal, &state, nullptr);
    const gchar* hints[] = {"interactive=true", nullptr};
    call(bus, path, transactionInterface, "SetHints", g_variant_new("(^as)", hints));
    if (call(bus, path, transactionInterface, method, parameters)) {
      if (!waitForFinished(context, state, static_cast<guint>(limit.count()))) {
        std::fprintf(stderr, "[qlm] package removal: PackageKit's %s did not finish in %lld s, cancelling it\n", method,
                     static_cast<long long>(limit.count()));
        call(bus, path, transactionInterface, "Cancel", nullptr, nullptr, 5000);
        waitForFinished(context, state, cancelGraceSeconds);
      }
      if (state.finished) result = std::move(state);
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
  }
  if (created != nullptr) g_variant_unref(created);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_variant_unref(parameters);
  return result;
}

// True when the transaction succeeded; otherwise a diagnostic names
// PackageKit's error code, never its text (it may quote package data).
bool succeeded(const std::optional<TransactionState>& done, const char* method) {
  if (done && done->exit == exitSuccess) return true;
  if (done && done->error) {
    std::fprintf(stderr, "[qlm] package removal: PackageKit's %s failed with error code %u\n", method, *done->error);
  }
  return false;
}

}  // namespace

bool removeWithPackageKit(const std::vector<std::string>& packages, std::chrono::seconds limit) {
  if (packages.empty()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (bus == nullptr) return false;
  std::vector<std::string> names;
  for (const auto& package : packages) names.push_back(package.substr(0, package.find(':')));
  std::vector<const gchar*> nameList;
  for (const auto& name : names) nameList.push_back(name.c_str());
  nameList.push_back(nullptr);
  bool removed = false;
  auto resolved = runTransaction(bus, "Resolve", g_variant_new("(t^as)", filterInstalled, nameList.data()),
                                 std::chrono::seconds(60));
  if (succeeded(resolved, "Resolve") && resolved->packageIds.size() == names.size()) {
    std::vector<const gchar*> ids;
    for (const auto& id : resolved->packageIds) ids.push_back(id.c_str());
    ids.push_back(nullptr);
    // No transaction flags; dependencies stay (allow_deps false), nothing else is auto-removed.
    auto done =
        runTransaction(bus, "RemovePackages", g_variant_new("(t^asbb)", guint64{0}, ids.data(), FALSE, FALSE), limit);
    removed = succeeded(done, "RemovePackages");
  }
  g_object_unref(bus);
  return removed;
}

}  // namespace qlm
