#include "portal/platform/linux/keys/gtk_policy_evaluator.hpp"

#include "portal/platform/linux/keys/fprintd_reader.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <mutex>

namespace qlm::gtk {

namespace {
using linux_keys::FingerprintReader;
using linux_keys::VerifyResult;

AuthenticationError laError(LAErrorCode code) { return {std::string(laErrorDomain), static_cast<std::int64_t>(code)}; }

// Runs `work` once on the main thread. Always queued: invoking the default
// context from a worker could run it right there when the main loop is idle.
void onMainThread(UniqueFunction<void()> work) {
  auto* held = new UniqueFunction<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<UniqueFunction<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<UniqueFunction<void()>*>(data); });
}

constexpr const char* promptMark = "qlm-fingerprint-prompt";

GtkWindow* activeWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // Never another prompt of ours: it may be on its way out.
    if (g_object_get_data(G_OBJECT(window), promptMark)) continue;
    if (gtk_widget_get_realized(GTK_WIDGET(window)) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_is_active(window)) {
      found = window;
    }
  }
  g_list_free(windows);
  return found;
}

// The window shown while the reader waits: the reason and a Cancel button.
struct FingerprintPrompt {
  GtkWindow* window = nullptr;
  std::shared_ptr<linux_keys::FingerprintVerification> verification;
  Once<PolicyOutcome> reply;
  std::shared_ptr<std::atomic<bool>> passed;
  std::shared_ptr<std::atomic<bool>> refresh;

  void answer(VerifyResult result) {
    if (window) {
      auto* closing = std::exchange(window, nullptr);
      gtk_window_destroy(closing);
    }
    switch (result) {
      case VerifyResult::match:
        passed->store(true);
        refresh->store(true);  // the set is read again before the key is used
        return reply(std::nullopt);
      case VerifyResult::noMatch: return reply(laError(LAErrorCode::authenticationFailed));
      case VerifyResult::canceled: return reply(laError(LAErrorCode::userCancel));
      case VerifyResult::failed: return reply(laError(LAErrorCode::systemCancel));
    }
  }
};

void showFingerprintPrompt(const std::string& devicePath, const std::string& reason,
                           std::shared_ptr<FingerprintPrompt> prompt) {
  auto* window = GTK_WINDOW(gtk_window_new());
  g_object_set_data(G_OBJECT(window), promptMark, GINT_TO_POINTER(1));
  gtk_window_set_title(window, "Fingerprint");
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  if (auto* parent = activeWindow()) gtk_window_set_transient_for(window, parent);
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);
  const std::string text = "Touch the fingerprint reader to " + reason + ".";
  auto* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  auto* cancel = gtk_button_new_with_label("Cancel");
  gtk_widget_set_halign(cancel, GTK_ALIGN_END);
  gtk_box_append(GTK_BOX(box), label);
  gtk_box_append(GTK_BOX(box), cancel);
  gtk_window_set_child(window, box);
  prompt->window = window;
  auto* held = new std::shared_ptr<FingerprintPrompt>(prompt);
  g_signal_connect_data(
      cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        auto& shown = *static_cast<std::shared_ptr<FingerprintPrompt>*>(data);
        if (shown->verification) {
          shown->verification->cancel();
        } else {
          shown->answer(VerifyResult::canceled);
        }
      }),
      held, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<FingerprintPrompt>*>(data); },
      GConnectFlags(0));
  // Closing the window is a cancel too.
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer button) -> gboolean {
                     g_signal_emit_by_name(button, "clicked");
                     return TRUE;
                   }),
                   cancel);
  gtk_window_present(window);
  std::weak_ptr<FingerprintPrompt> weak = prompt;
  prompt->verification = linux_keys::verifyFingerprint(devicePath, [weak](VerifyResult result) {
    if (auto shown = weak.lock()) shown->answer(result);
  });
}

class LinuxPolicyContext : public PolicyContext {
 public:
  explicit LinuxPolicyContext(OwnerAuthentication& owner) : owner_(owner) {}

  PolicyCheck canEvaluatePolicy(AuthenticationPolicy policy) override {
    const auto reader = readReader();
    if (policy == AuthenticationPolicy::deviceOwnerAuthentication) {
      if (owner_.makeContext()->canEvaluateOwnerPolicy()) return {true, std::nullopt};
      return {false, laError(LAErrorCode::passcodeNotSet)};
    }
    switch (reader.status) {
      case FingerprintReader::Status::noReader: return {false, laError(LAErrorCode::biometryNotAvailable)};
      case FingerprintReader::Status::notEnrolled: return {false, laError(LAErrorCode::biometryNotEnrolled)};
      case FingerprintReader::Status::ready: return {true, std::nullopt};
    }
    return {false, std::nullopt};
  }

  void setLocalizedFallbackTitle(std::optional<std::string>) override {
    // The fingerprint window never offers the password; the password policy always asks for it.
  }

  void evaluatePolicy(AuthenticationPolicy policy, const std::string& reason, Once<PolicyOutcome> reply) override {
    if (policy == AuthenticationPolicy::deviceOwnerAuthentication) return evaluatePassword(reason, std::move(reply));
    std::string device;
    {
      std::lock_guard lock(mutex_);
      device = devicePath_;
    }
    if (device.empty()) return reply(laError(LAErrorCode::biometryNotAvailable));
    auto prompt = std::make_shared<FingerprintPrompt>();
    prompt->reply = std::move(reply);
    prompt->passed = passed_;
    prompt->refresh = refresh_;
    onMainThread([device, reason, prompt]() mutable { showFingerprintPrompt(device, reason, std::move(prompt)); });
  }

  std::optional<std::vector<std::uint8_t>> evaluatedPolicyDomainState() const override {
    if (refresh_->exchange(false)) readReader();
    std::lock_guard lock(mutex_);
    return state_;
  }

  bool hasPassed() const override { return passed_->load(); }

 private:
  FingerprintReader readReader() const {
    auto reader = linux_keys::fingerprintReader();
    std::lock_guard lock(mutex_);
    devicePath_ = reader.devicePath;
    state_ = reader.domainState;
    return reader;
  }

  void evaluatePassword(const std::string& reason, Once<PolicyOutcome> reply) {
    auto passed = passed_;
    auto refresh = refresh_;
    onMainThread([&owner = owner_, reason, passed, refresh, reply = std::move(reply)]() mutable {
      std::shared_ptr<AuthenticationContext> context = owner.makeContext();
      context->evaluateOwnerPolicy(reason, Once<bool>(
                                               [context, passed, refresh, reply = std::move(reply)](bool ok) mutable {
                                                 if (!ok) return reply(laError(LAErrorCode::userCancel));
                                                 passed->store(true);
                                                 refresh->store(true);
                                                 reply(std::nullopt);
                                               },
                                               false));
    });
  }

  OwnerAuthentication& owner_;
  mutable std::mutex mutex_;
  mutable std::string devicePath_;
  mutable std::optional<std::vector<std::uint8_t>> state_;
  std::shared_ptr<std::atomic<bool>> passed_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> refresh_ = std::make_shared<std::atomic<bool>>(false);
};
}  // namespace

std::shared_ptr<PolicyContext> GtkPolicyEvaluator::makeContext() {
  return std::make_shared<LinuxPolicyContext>(owner_);
}

}  // namespace qlm::gtk
