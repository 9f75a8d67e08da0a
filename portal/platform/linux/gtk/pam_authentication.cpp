#include "portal/platform/linux/gtk/pam_authentication.hpp"

#include "portal/platform/linux/gobject_ptr.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace qlm::gtk {

namespace {

// One password check in the helper process. It owns itself until the helper
// has ended; the answer is given once: the helper's "ok", or false for
// anything else, including the time limit running out first.
class UnlockCheck {
 public:
  static void start(const UnlockCheckOptions& options, const std::string& service, SecretText password,
                    Once<bool> reply) {
    auto* check = new UnlockCheck(std::move(reply));
    if (!check->spawn(options, service, password)) {
      password.wipe();
      check->answer(false);
      delete check;
      return;
    }
    password.wipe();
    check->timer_ =
        g_timeout_add(static_cast<guint>(std::max(1.0, options.timeLimit) * 1000), &UnlockCheck::timedOut, check);
    g_subprocess_communicate_async(check->process_.get(), nullptr, nullptr, &UnlockCheck::ended, check);
  }

 private:
  explicit UnlockCheck(Once<bool> reply) : reply_(std::move(reply)) {}
  ~UnlockCheck() {
    if (timer_ != 0) g_source_remove(timer_);
  }

  bool spawn(const UnlockCheckOptions& options, const std::string& service, const SecretText& password) {
    const std::string user = currentUserName();
    const std::size_t length = std::strlen(password.c_str());
    // The password goes through a pipe written before the helper starts
    // (it fits the pipe's buffer): never in the arguments or the environment.
    if (user.empty() || length == 0 || length > passwordMaxBytes) return false;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    const bool written = write(pipeEnds[1], password.c_str(), length) == static_cast<ssize_t>(length);
    close(pipeEnds[1]);
    if (!written) {
      close(pipeEnds[0]);
      return false;
    }
    auto launcher = linux_backend::GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    g_subprocess_launcher_take_stdin_fd(launcher.get(), pipeEnds[0]);
    // A group of its own, so that a time-out also ends what the modules started.
    g_subprocess_launcher_set_child_setup(
        launcher.get(), [](gpointer) { setpgid(0, 0); }, nullptr, nullptr);
    GError* error = nullptr;
    process_ = linux_backend::GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawn(
        launcher.get(), &error, options.program.c_str(), service.c_str(), user.c_str(), nullptr));
    if (!process_) {
      g_printerr("[qlm] unlock check not started (%s %d)\n", g_quark_to_string(error->domain), error->code);
      g_error_free(error);
      return false;
    }
    return true;
  }

  void answer(bool success) {
    if (answered_) return;
    answered_ = true;
    reply_(success);
  }

  void killGroup() {
    const char* id = g_subprocess_get_identifier(process_.get());
    if (id == nullptr) return;  // already ended
    const pid_t pid = static_cast<pid_t>(std::atol(id));
    if (pid > 0 && kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
  }

  static gboolean timedOut(gpointer data) {
    auto* self = static_cast<UnlockCheck*>(data);
    self->timer_ = 0;
    g_printerr("[qlm] unlock check took too long and counts as failed\n");
    self->killGroup();
    self->answer(false);
    return G_SOURCE_REMOVE;
  }

  static void ended(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<UnlockCheck*>(data);
    GBytes* out = nullptr;
    GError* error = nullptr;
    const bool finished = g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &out, nullptr, &error);
    bool success = false;
    if (finished && out != nullptr && g_subprocess_get_if_exited(self->process_.get()) &&
        g_subprocess_get_exit_status(self->process_.get()) == 0) {
      gsize size = 0;
      const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
      success = size == 3 && std::memcmp(bytes, "ok\n", 3) == 0;
    }
    if (out != nullptr) g_bytes_unref(out);
    if (error != nullptr) g_error_free(error);
    // Ended by a signal (a crash, a kill) or by anything but "ok": failed.
    self->answer(success);
    delete self;
  }

  Once<bool> reply_;
  linux_backend::GObjectPtr<GSubprocess> process_;
  guint timer_ = 0;
  bool answered_ = false;
};

class PamContext : public AuthenticationContext {
 public:
  PamContext(std::string service, PasswordPrompter& prompter, UnlockCheckOptions check)
      : service_(std::move(service)), prompter_(prompter), check_(std::move(check)) {}

  bool canEvaluateOwnerPolicy() override {
    // Without the helper nothing could ever pass: the cover would have no way out.
    return g_file_test(check_.program.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
           pamServiceUsable(service_, currentUserName());
  }

  void evaluateOwnerPolicy(const std::string& reason, Once<bool> reply) override {
    // Nothing here may refer to the context: it can be gone before the owner answers.
    // The prompter is the window system, which outlives every check.
    PasswordPrompter& prompter = prompter_;
    prompter_.askPassword(reason, PasswordAnswer(
                                      [service = service_, check = check_, &prompter,
                                       reply = std::move(reply)](std::optional<SecretText> password) mutable {
                                        if (!password) {
                                          reply(false);
                                          return;
                                        }
                                        Once<bool> told(
                                            [&prompter, reply = std::move(reply)](bool success) mutable {
                                              if (!success) prompter.passwordRefused();
                                              reply(success);
                                            },
                                            false);
                                        UnlockCheck::start(check, service, std::move(*password), std::move(told));
                                      },
                                      std::nullopt));
  }

 private:
  std::string service_;
  PasswordPrompter& prompter_;
  UnlockCheckOptions check_;
};
}  // namespace

std::unique_ptr<AuthenticationContext> PamOwnerAuthentication::makeContext() {
  return std::make_unique<PamContext>(service_, prompter_, check_);
}

}  // namespace qlm::gtk
