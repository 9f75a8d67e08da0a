#include "portal/platform/linux/keys/fprintd_reader.hpp"

#include "portal/platform/linux/gobject_ptr.hpp"

#include <gio/gio.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qlm::linux_keys {

namespace {
using BusPtr = linux_backend::GObjectPtr<GDBusConnection>;

constexpr const char* fprintdName = "net.reactivated.Fprint";
constexpr const char* managerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* managerInterface = "net.reactivated.Fprint.Manager";
constexpr const char* deviceInterface = "net.reactivated.Fprint.Device";
constexpr int callTimeoutMs = 5000;

// fprintd is a system service. Only a build made for the tests may be pointed
// at a stand-in on the session bus; a released build never asks the environment.
GBusType fprintdBus() {
#if QLM_TEST_DEVICES
  const char* bus = std::getenv("QLM_FPRINTD_BUS");
  if (bus && std::strcmp(bus, "session") == 0) return G_BUS_TYPE_SESSION;
#endif
  return G_BUS_TYPE_SYSTEM;
}

BusPtr connection() {
  GError* error = nullptr;
  auto bus = BusPtr::adopt(g_bus_get_sync(fprintdBus(), nullptr, &error));
  if (error) g_error_free(error);
  return bus;
}

// A blocking call; nothing on any error (the error's name is not needed here).
GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* arguments,
               const char* replyType, bool* noSuchThing = nullptr) {
  // A reply of another type than replyType also counts as an error, so callers can unpack without
  // checking. They own the reply and must unref it. The flag is written only when the error came
  // from the remote side, so it has to start out false.
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, fprintdName, path, interface, method, arguments, G_VARIANT_TYPE(replyType),
                                  G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
  if (error) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    if (noSuchThing && remote) {
      *noSuchThing = g_str_has_suffix(remote, ".NoSuchDevice") || g_str_has_suffix(remote, ".NoEnrolledPrints");
    }
    g_free(remote);
    g_error_free(error);
  }
  return reply;
}

// Sorts its own copy, so the order in which fprintd lists fingers does not matter. The newline
// after each entry keeps names apart: "ab", "c" and "a", "bc" give different digests. Changing
// this text in any way changes the digest for an unchanged set of fingers.
std::vector<std::uint8_t> digestOf(const std::string& device, std::vector<std::string> fingers) {
  std::sort(fingers.begin(), fingers.end());
  std::string text = "qlm-fingerprint-state-v1\n" + device + "\n";
  for (const auto& finger : fingers) text += finger + "\n";
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  digest.resize(length);
  return digest;
}
}  // namespace

// The status starts as noReader, so the early returns report just that.
FingerprintReader fingerprintReader() {
  FingerprintReader reader;
  BusPtr bus = connection();
  if (!bus) return reader;
  GVariant* device = call(bus.get(), managerPath, managerInterface, "GetDefaultDevice", nullptr, "(o)");
  if (!device) return reader;
  const gchar* path = nullptr;
  // "&o" borrows the string from the reply, so it is copied into devicePath before the reply is
  // released.
  g_variant_get(device, "(&o)", &path);
  reader.devicePath = path;
  g_variant_unref(device);
  bool noneEnrolled = false;
  GVariant* list = call(bus.get(), reader.devicePath.c_str(), deviceInterface, "ListEnrolledFingers",
                        g_variant_new("(s)", ""), "(as)", &noneEnrolled);
  bus.reset();
  std::vector<std::string> fingers;
  if (list) {
    GVariantIter* iter = nullptr;
    const gchar* finger = nullptr;
    g_variant_get(list, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &finger)) fingers.emplace_back(finger);
    g_variant_iter_free(iter);
    g_variant_unref(list);
  } else if (!noneEnrolled) {
    // domainState stays unset here, although the device path is already known.
    reader.status = FingerprintReader::Status::noReader;  // the reader did not answer
    return reader;
  }
  // Also computed for an empty set, so a reader without enrolled fingers still has a state to
  // compare with.
  reader.domainState = digestOf(reader.devicePath, fingers);
  reader.status = fingers.empty() ? FingerprintReader::Status::notEnrolled : FingerprintReader::Status::ready;
  return reader;
}

namespace {
// One check, bound to the fprintd that was there when it began: every call
// goes to that owner's unique name, and a status counts only when that owner
// sent it, on the claimed device, after its VerifyStart succeeded. Anyone on
// the bus may send a signal; only the bus itself can set its sender.
class FprintdVerification : public FingerprintVerification, public std::enable_shared_from_this<FprintdVerification> {
 public:
  FprintdVerification(BusPtr bus, std::string path, std::function<void(VerifyResult)> done)
      : bus_(std::move(bus)), path_(std::move(path)), done_(std::move(done)) {}
  ~FprintdVerification() override {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (watch_) g_bus_unwatch_name(watch_);
  }

  void start() {
    self_ = shared_from_this();  // alive until the reader has answered
    watch_ = g_bus_watch_name_on_connection(
        bus_.get(), fprintdName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
          static_cast<FprintdVerification*>(data)->appeared(owner);
        },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FprintdVerification*>(data)->vanished(); },
        this, nullptr);
  }

  // Does not call `done` itself: the answer follows the Claim or Release reply. After a result is
  // fixed it has no effect.
  void cancel() override { finish(VerifyResult::canceled, true); }

 private:
  using Step = void (*)(FprintdVerification&, bool);
  // Holds a reference for the length of one call, so the step runs on a live object.
  struct Call {
    std::shared_ptr<FprintdVerification> self;
    Step step;
  };

  void appeared(const gchar* owner) {
    if (finished_) return;
    // Another owner than the one this check began with: that is not the reader we claimed.
    if (!owner_.empty()) return finish(VerifyResult::noMatch, false);
    owner_ = owner;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), owner_.c_str(), deviceInterface, "VerifyStatus", path_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) { static_cast<FprintdVerification*>(data)->status(sender, path, parameters); },
        this, nullptr);
    claimPending_ = true;
    callAsync("Claim", g_variant_new("(s)", ""), [](FprintdVerification& self, bool ok) {
      self.claimPending_ = false;
      if (self.finished_) {
        // Canceled while the claim was on its way: give the reader back first.
        if (!ok) return self.deliver();
        return self.callAsync("Release", nullptr, [](FprintdVerification& again, bool) { again.deliver(); });
      }
      if (!ok) return self.finish(VerifyResult::failed, false);
      self.claimed_ = true;
      self.callAsync("VerifyStart", g_variant_new("(s)", "any"), [](FprintdVerification& again, bool started) {
        if (!started) return again.finish(VerifyResult::failed, false);
        again.verifying_ = true;
      });
    });
  }

  // No fprintd at all, or the one we claimed went away: the finger was not checked.
  void vanished() {
    if (finished_) return;
    finish(owner_.empty() ? VerifyResult::failed : VerifyResult::noMatch, false);
  }

  void callAsync(const char* method, GVariant* arguments, Step step) {
    g_dbus_connection_call(
        bus_.get(), owner_.c_str(), path_.c_str(), deviceInterface, method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
        callTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* call = static_cast<Call*>(data);
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply) g_variant_unref(reply);
          if (error) g_error_free(error);
          if (call->step) call->step(*call->self, reply != nullptr);
          delete call;
        },
        new Call{shared_from_this(), step});
  }

  void status(const gchar* sender, const gchar* path, GVariant* parameters) {
    if (finished_ || !verifying_ || g_strcmp0(sender, owner_.c_str()) != 0 || path_ != path) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) return;
    const gchar* result = nullptr;
    gboolean done = FALSE;
    g_variant_get(parameters, "(&sb)", &result, &done);
    const std::string what = result ? result : "";
    if (what == "verify-match") return finish(VerifyResult::match, true);
    if (what == "verify-no-match") return finish(VerifyResult::noMatch, true);
    // Retry hints keep the reader waiting; anything that ends the scan is a failure.
    if (done) finish(VerifyResult::failed, true);
  }

  // The answer goes out once the reader is released, so the next request finds it free.
  void finish(VerifyResult result, bool stop) {
    if (finished_) return;
    finished_ = true;
    verifying_ = false;
    result_ = result;
    if (claimPending_) return;  // answered when the claim comes back
    if (!claimed_) return deliver();
    if (stop) callAsync("VerifyStop", nullptr, nullptr);
    callAsync("Release", nullptr, [](FprintdVerification& self, bool) { self.deliver(); });
  }

  // Moving done_ out makes a second call harmless to the receiver. Moving self_ into a local
  // breaks the ownership cycle yet keeps result_ valid while the callback runs, even if the caller
  // drops its own pointer there.
  void deliver() {
    auto done = std::move(done_);
    auto keep = std::move(self_);
    if (done) done(result_);
  }

  BusPtr bus_;
  std::string path_;
  std::function<void(VerifyResult)> done_;
  std::string owner_;  // the unique name that owned fprintd's name when the check began
  guint watch_ = 0;
  guint subscription_ = 0;
  bool claimed_ = false;
  bool claimPending_ = false;
  bool verifying_ = false;
  bool finished_ = false;
  VerifyResult result_ = VerifyResult::failed;
  std::shared_ptr<FprintdVerification> self_;
};
}  // namespace

// Without a bus, `done` runs before this returns null; otherwise it runs later from the main loop.
// Dropping the returned pointer does not end the scan.
std::shared_ptr<FingerprintVerification> verifyFingerprint(const std::string& devicePath,
                                                           std::function<void(VerifyResult)> done) {
  BusPtr bus = connection();
  if (!bus) {
    done(VerifyResult::failed);
    return nullptr;
  }
  auto verification = std::make_shared<FprintdVerification>(std::move(bus), devicePath, std::move(done));
  verification->start();
  return verification;
}

}  // namespace qlm::linux_keys
