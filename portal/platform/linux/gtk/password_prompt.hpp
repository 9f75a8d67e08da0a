#pragma once
// Where the owner types the password that PAM checks: the lock cover's own
// field when a cover is up, else a small modal dialog.
#include "portal/platform/linux/gtk/secret_text.hpp"
#include "portal/platform/once.hpp"

#include <optional>
#include <string>

namespace qlm::gtk {

// None when the owner cancelled (Escape, Cancel, the window went away).
using PasswordAnswer = Once<std::optional<SecretText>>;

class PasswordPrompter {
 public:
  virtual ~PasswordPrompter() = default;
  // Main thread; one answer, on the main thread.
  virtual void askPassword(const std::string& reason, PasswordAnswer answer) = 0;
  // Main thread, after a password typed in answer failed its check.
  virtual void passwordRefused() {}
};

}  // namespace qlm::gtk
